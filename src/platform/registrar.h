// The class registry and the builder of pane trees from layout streams.
//
// A layout stream is a sequence of tagged records, all big-endian:
//   'objd' length class-id data  an object of that class; its data are what the class's
//                                stream constructor reads, exactly `length` bytes counted
//                                from the class id on
//   'dopl' class-id              the next 'objd' object is made with this class instead
//   'begs' ... 'ends'            the objects between are subpanes of the last object made
//   'comm' length bytes          a comment, skipped
//   'user' length bytes          user data, skipped
//   'end.'                       the end
#pragma once

#include <map>

#include "platform/types.h"

class LStream;
class LPane;

using ClassCreatorFunc = LPane* (*)(LStream* stream);

class URegistrar {
 public:
  static void RegisterClass(ClassIDT id, ClassCreatorFunc creator);
  template <class T>
  static void RegisterClass(ClassIDT id) {
    RegisterClass(id, [](LStream* s) -> LPane* { return new T(s); });
  }
  static void UnregisterClass(ClassIDT id);
  static bool IsRegistered(ClassIDT id);
  // Makes an object from its stream data; throws LException(err_UnregisteredClass) for an
  // id nobody registered.
  static LPane* CreateObject(ClassIDT id, LStream* stream);

  // The layer's own classes: 'pane', 'view', 'sclv', 'plac', 'wind', 'prnt', 'tabv', 'tabs'
  // and 'mpvw'.
  static void RegisterPlatformClasses();

 private:
  static std::map<ClassIDT, ClassCreatorFunc>& Registry();
};

class UReanimator {
 public:
  // Reads a layout stream; returns the first object made (the root of the tree). The
  // subpanes are placed in their superviews; FinishCreate is left to the caller. When the
  // stream is damaged or names an unknown class, everything made so far is deleted and the
  // exception goes on.
  static LPane* ObjectsFromStream(LStream* stream);

  // The 'PPob' resource of that number from the application's resources, built and
  // finished (FinishCreate).
  static LPane* ReadObjects(ResIDT ppobID);
};

// Writes layout streams (for building resources in code, and for tests).
class LLayoutWriter {
 public:
  explicit LLayoutWriter(LStream& out) : mOut(out) {}
  void BeginObject(ClassIDT id);  // 'objd', then the data written until EndObject
  void EndObject();
  void BeginSubPanes();
  void EndSubPanes();
  void End();
  LStream& Data() { return mOut; }  // an object's data go here (resource_records.h)

 private:
  LStream& mOut;
  size_t mLengthAt = 0;
};
