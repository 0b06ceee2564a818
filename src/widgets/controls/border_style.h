// The border-style mix-in of the controls that may draw a border of their own.
#pragma once

#include <cstdint>

#include "widgets/core/property.h"

class BorderStyleOwner;

class PropertyControlBorderStyle
    : public TProperty<PropertyControlBorderStyle, BorderStyleOwner, int32_t> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyControlBorderStyle)
};

class BorderStyleOwner {
 public:
  virtual ~BorderStyleOwner() = default;
  virtual int32_t GetProperty_BorderStyle() = 0;
  virtual int32_t SetProperty_BorderStyle(int32_t style) = 0;
};

KOVA_PROPERTY_ACCESS(PropertyControlBorderStyle, BorderStyle)
