// Property objects: members of a component that read and write like plain data while
// every access runs the owner's virtual getter or setter.
//
// A bound property object holds only a pointer to its owner, typed as the class that
// declares the accessor pair GetProperty_<Name> / SetProperty_<Name>. Because the pair is
// virtual, one property class serves the declaring class and every subclass.
//
// Adding a property to a class Owner (the property class must be complete before Owner
// is, and its calls can only be compiled once Owner is; hence two steps):
//
//   class Owner;
//   class PropertyWidth : public TProperty<PropertyWidth, Owner, int> {
//    public:
//     KOVA_PROPERTY_MEMBERS(PropertyWidth)
//   };
//   class Owner { ... virtual int GetProperty_Width(); virtual int SetProperty_Width(int);
//                 PropertyWidth Width{this}; ... };
//   KOVA_PROPERTY_ACCESS(PropertyWidth, Width)
//
// TProperty<Self, Owner, Result, Arg>: conversion to Result calls the getter;
// assignment from Arg calls the setter with it and yields the setter's result; assignment
// from another object of the same property class copies the other owner's value to this
// owner. Result may be a reference (`AnsiString const&` for strings, with Arg AnsiString);
// the setter always receives `Arg const&`. A bool Result normalises the getter's and the
// setter's results to false or true.
//
// TReadOnlyProperty offers only the conversion (KOVA_READONLY_PROPERTY_MEMBERS and
// KOVA_READONLY_PROPERTY_ACCESS). TIndexedProperty offers operator[]: the subscript gives
// a small proxy for that one position, read and written through Get(owner, index) and
// Set(owner, index, value), so that two subscripts of the same property in one expression
// (`Cells[1] = Cells[2]`) do not disturb each other.
//
// Extra forms (c_str(), Length(), operator->) are declared in the property class and
// defined after the owner, next to the access macro.
#pragma once

#include <cstdint>

#include "widgets/core/ansi_string.h"

// ---------------------------------------------------------------------------------------
// Plain-value kinds: they hold their value themselves and call nothing.

class PropertyString {
 public:
  PropertyString() = default;
  PropertyString(AnsiString const& value) : mValue(value) {}
  PropertyString(PropertyString const& other) = default;

  operator AnsiString const&() const { return mValue; }
  AnsiString const& operator=(AnsiString const& value) {
    mValue = value;
    return mValue;
  }
  AnsiString const& operator=(PropertyString const& other) {
    mValue = other.mValue;
    return mValue;
  }
  char const* c_str() const { return mValue.c_str(); }

 private:
  AnsiString mValue;
};

class PropertyBool {
 public:
  PropertyBool() = default;
  PropertyBool(bool value) : mValue(value) {}
  PropertyBool(PropertyBool const& other) = default;

  operator bool() const { return mValue; }
  bool operator=(bool value) { return mValue = value; }
  bool operator=(PropertyBool const& other) { return mValue = other.mValue; }

 private:
  bool mValue = false;
};

class PropertyInteger {
 public:
  PropertyInteger() = default;
  PropertyInteger(int32_t value) : mValue(value) {}
  PropertyInteger(PropertyInteger const& other) = default;

  operator int32_t() const { return mValue; }
  int32_t operator=(int32_t value) { return mValue = value; }
  int32_t operator=(PropertyInteger const& other) { return mValue = other.mValue; }

 private:
  int32_t mValue = 0;
};

// The base of the polymorphic property kinds, which may own what they give access to
// (a control's canvas) or be built with their owner passed to the constructor.
class SimpleProperty {
 public:
  SimpleProperty() = default;
  SimpleProperty(SimpleProperty const&) = delete;
  SimpleProperty& operator=(SimpleProperty const&) = delete;
  virtual ~SimpleProperty() = default;
};

// ---------------------------------------------------------------------------------------
// Bound kinds.

template <class Self, class Owner, class Result>
class TReadOnlyProperty {
 public:
  using OwnerType = Owner;
  using ResultType = Result;

  explicit TReadOnlyProperty(Owner* owner) : mOwner(owner) {}
  // Bound once to its owner: never copied, never rebound.
  TReadOnlyProperty(TReadOnlyProperty const&) = delete;
  TReadOnlyProperty& operator=(TReadOnlyProperty const&) = delete;

  operator Result() const { return Self::Get(mOwner); }

 protected:
  Owner* PropertyOwnerObject() const { return mOwner; }

 private:
  Owner* mOwner;
};

template <class Self, class Owner, class Result, class Arg = Result>
class TProperty : public TReadOnlyProperty<Self, Owner, Result> {
 public:
  using ArgType = Arg;
  explicit TProperty(Owner* owner) : TReadOnlyProperty<Self, Owner, Result>(owner) {}

  Result operator=(Arg value) { return Self::Set(this->PropertyOwnerObject(), value); }

 protected:
  // Reads the other owner through its getter and writes this owner through its setter.
  Result AssignFrom(Self const& other) {
    return Self::Set(this->PropertyOwnerObject(), Self::Get(other.PropertyOwnerObject()));
  }
};

template <class Self, class Owner, class Result, class Arg = Result, class Index = int>
class TIndexedProperty {
 public:
  using OwnerType = Owner;
  using ResultType = Result;
  using ArgType = Arg;
  using IndexType = Index;

  // One position of the property.
  class Item {
   public:
    Item(Owner* owner, Index index) : mOwner(owner), mIndex(index) {}
    Item(Item const&) = default;

    operator Result() const { return Self::Get(mOwner, mIndex); }
    Result operator=(Arg value) { return Self::Set(mOwner, mIndex, value); }
    Result operator=(Item const& other) {
      return Self::Set(mOwner, mIndex, Self::Get(other.mOwner, other.mIndex));
    }

   private:
    Owner* mOwner;
    Index mIndex;
  };

  explicit TIndexedProperty(Owner* owner) : mOwner(owner) {}
  TIndexedProperty(TIndexedProperty const&) = delete;
  TIndexedProperty& operator=(TIndexedProperty const&) = delete;

  Item operator[](Index const& index) const { return Item(mOwner, index); }

 protected:
  Owner* PropertyOwnerObject() const { return mOwner; }

 private:
  Owner* mOwner;
};

// Members of a read-write property class: its constructor, both assignments, and the
// declarations of Get and Set that KOVA_PROPERTY_ACCESS defines.
#define KOVA_PROPERTY_MEMBERS(Class)                                \
  using TProperty::TProperty;                                       \
  using TProperty::operator=;                                       \
  ResultType operator=(Class const& other) { return AssignFrom(other); } \
  static ResultType Get(OwnerType* owner);                          \
  static ResultType Set(OwnerType* owner, ArgType const& value);

#define KOVA_READONLY_PROPERTY_MEMBERS(Class) \
  using TReadOnlyProperty::TReadOnlyProperty; \
  static ResultType Get(OwnerType* owner);

#define KOVA_INDEXED_PROPERTY_MEMBERS(Class)                                   \
  using TIndexedProperty::TIndexedProperty;                                    \
  static ResultType Get(OwnerType* owner, IndexType const& index);             \
  static ResultType Set(OwnerType* owner, IndexType const& index, ArgType const& value);

// Binds a property class to its owner's GetProperty_<Name> / SetProperty_<Name>; placed
// after the owner class is complete.
#define KOVA_PROPERTY_ACCESS(Class, Name)                                            \
  inline Class::ResultType Class::Get(Class::OwnerType* owner) {                     \
    return owner->GetProperty_##Name();                                              \
  }                                                                                  \
  inline Class::ResultType Class::Set(Class::OwnerType* owner, Class::ArgType const& value) { \
    return owner->SetProperty_##Name(value);                                         \
  }

#define KOVA_READONLY_PROPERTY_ACCESS(Class, Name)                   \
  inline Class::ResultType Class::Get(Class::OwnerType* owner) {     \
    return owner->GetProperty_##Name();                              \
  }

#define KOVA_INDEXED_PROPERTY_ACCESS(Class, Name)                                       \
  inline Class::ResultType Class::Get(Class::OwnerType* owner, Class::IndexType const& index) { \
    return owner->GetProperty_##Name(index);                                            \
  }                                                                                     \
  inline Class::ResultType Class::Set(Class::OwnerType* owner, Class::IndexType const& index, \
                                      Class::ArgType const& value) {                    \
    return owner->SetProperty_##Name(index, value);                                     \
  }
