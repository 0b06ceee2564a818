// The array editor's element editors: an element that cannot be typed into a cell (a
// vector, a matrix, a nested item, an object reference) is edited in an array editor of
// its own, run modally over the first; its changed working copy is then written back into
// the element, the first editor's array turning nested when it must. An element that
// refers to an instance opens in the instance editor.
#pragma once

#include <cstdint>
#include <vector>

#include "ide/editors/array_working_copy.h"

namespace kova::ide {

// The element at `index` as an array block of its own: a nested copy's item, an
// object-reference scalar of a reference, a scalar of the array's type of a number.
// False for a copy of another type.
bool ElementBlock(const ArrayWorkingCopy& copy, long index, std::vector<uint8_t>& element);

// Writes the element editor's result `element` back into element `index` as one undo
// step: a numeric scalar into a numeric copy through the numeric store (widening it as
// the value needs); anything else into a numeric or object-reference copy turns it nested
// first (`turnedNested`); into a nested copy the item is replaced. 0, or the code after
// the message (the copy unchanged).
int StoreChangedElement(ArrayWorkingCopy& copy, long index, const uint8_t* element, bool& turnedNested);

// The reference of an instance element: a reference element, or a nested item that is an
// object-reference scalar; 0 for anything else.
uint32_t InstanceReferenceAt(const ArrayWorkingCopy& copy, long index);

}  // namespace kova::ide
