// The class registry and the layout reader.
#include "platform/registrar.h"

#include <vector>

#include "platform/commander.h"
#include "platform/multi_panel_view.h"
#include "platform/printing.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/table_view.h"
#include "platform/tabs_control.h"
#include "platform/view.h"
#include "platform/window.h"

namespace {

// Maps four-character class ids to creator functions, builds pane trees with them from a stream of
// tagged records, and writes such streams. ObjectsFromStream keeps a stack of the views whose
// subpanes are being read; its top becomes the default view before CreateObject runs the class's
// creator, and a pane that comes back without a superview is put inside it. ReadObjects fetches
// the stream from the resource store and finishes the tree. A class has to be registered before a
// stream names it. The default view and default commander are shared state that reading changes
// and puts back.
constexpr uint32_t tag_ObjectData = FourCC("objd");
constexpr uint32_t tag_Alias = FourCC("dopl");
constexpr uint32_t tag_BeginSubs = FourCC("begs");
constexpr uint32_t tag_EndSubs = FourCC("ends");
constexpr uint32_t tag_Comment = FourCC("comm");
constexpr uint32_t tag_UserData = FourCC("user");
constexpr uint32_t tag_End = FourCC("end.");

// Restores the default view and commander however reading ends.
struct DefaultsSaver {
  // The initialisers take both values when the saver is declared, so it has to be declared before
  // the first change to either default.
  LView* view = LPane::sDefaultView;
  LCommander* commander = LCommander::GetDefaultCommander();
  ~DefaultsSaver() {
    LPane::sDefaultView = view;
    LCommander::SetDefaultCommander(commander);
  }
};

}  // namespace

std::map<ClassIDT, ClassCreatorFunc>& URegistrar::Registry() {
  // A static inside the function is built on first use, so classes can be registered from static
  // initialisers in other source files, whatever order those run in.
  static std::map<ClassIDT, ClassCreatorFunc> registry;
  return registry;
}

// Registering an id again replaces its creator.
void URegistrar::RegisterClass(ClassIDT id, ClassCreatorFunc creator) { Registry()[id] = creator; }

void URegistrar::UnregisterClass(ClassIDT id) { Registry().erase(id); }

bool URegistrar::IsRegistered(ClassIDT id) { return Registry().count(id) > 0; }

LPane* URegistrar::CreateObject(ClassIDT id, LStream* stream) {
  auto it = Registry().find(id);
  if (it == Registry().end())
    throw LException(err_UnregisteredClass, "no class registered for id '" + FourCCText(id) + "'");
  return it->second(stream);
}

// Replaces whatever creator was stored under one of these ids, so a substitute for a platform
// class has to be registered after this call.
void URegistrar::RegisterPlatformClasses() {
  RegisterClass<LPane>(FourCC("pane"));
  RegisterClass<LView>(FourCC("view"));
  RegisterClass<LScrollerView>(FourCC("sclv"));
  RegisterClass<LPlaceHolder>(FourCC("plac"));
  RegisterClass<LWindow>(FourCC("wind"));
  RegisterClass<LPrintout>(LPrintout::class_ID);
  RegisterClass<LTableView>(LTableView::class_ID);
  RegisterClass<LTabsControl>(LTabsControl::class_ID);
  RegisterClass<LMultiPanelView>(LMultiPanelView::class_ID);
}

// ---------------------------------------------------------------------------------------

LPane* UReanimator::ObjectsFromStream(LStream* stream) {
  DefaultsSaver saver;
  LPane* root = nullptr;
  LPane* last = nullptr;
  std::vector<LView*> containers;
  // Objects after the root at the top of the stream: they live in the caller's default
  // view, and go again if the stream fails.
  std::vector<LPane*> others;
  ClassIDT alias = 0;
  try {
    for (;;) {
      uint32_t tag = stream->ReadUInt32();
      if (tag == tag_End) break;
      if (tag == tag_ObjectData) {
        int32_t length = stream->ReadInt32();
        size_t start = stream->GetMarker();
        // The length includes the four bytes of the class id, hence the minimum of 4. With 20
        // bytes left in the stream, lengths 4 to 20 pass.
        if (length < 4 || size_t(length) > stream->GetLength() - start)
          throw LException(err_BadLayout, "object length beyond the layout stream");
        ClassIDT id = stream->ReadUInt32();
        // The record's own id is read even when an alias replaces it, which leaves the marker at
        // the object's data. Clearing the alias afterwards limits it to this one object.
        if (alias != 0) id = alias;
        alias = 0;
        LPane::sDefaultView = containers.empty() ? saver.view : containers.back();
        LPane* object = URegistrar::CreateObject(id, stream);
        if (!containers.empty()) {
          if (object->GetSuperView() == nullptr) object->PutInside(containers.back());
        } else if (root == nullptr) {
          root = object;
        } else if (object->GetSuperView() != nullptr) {
          others.push_back(object);
        } else {
          delete object;  // nothing would own it
          throw LException(err_BadLayout, "a second object at the top of the layout, in no view");
        }
        // By now the object is the root, in a view or in the list of others, so the cleanup below
        // reaches it when this throws. With start at 100 and a length of 30, the creator must have
        // stopped at 130; from anywhere else the next tag would be read out of the middle of data.
        if (stream->GetMarker() != start + size_t(length)) {
          // The class read more or less than the record holds.
          throw LException(err_BadLayout, "object data of class '" + FourCCText(id) +
                                              "' does not match its length");
        }
        last = object;
      } else if (tag == tag_Alias) {
        alias = stream->ReadUInt32();
      } else if (tag == tag_BeginSubs) {
        auto* view = dynamic_cast<LView*>(last);
        if (view == nullptr) throw LException(err_BadLayout, "subpanes of an object that is not a view");
        containers.push_back(view);
        if (auto* c = dynamic_cast<LCommander*>(view)) LCommander::SetDefaultCommander(c);
      } else if (tag == tag_EndSubs) {
        if (containers.empty()) throw LException(err_BadLayout, "unbalanced end of subpanes");
        // The closed view counts as the last object again, so another 'begs' straight after this
        // adds more subpanes to the same view.
        last = containers.back();
        containers.pop_back();
        // Walks the views still open from the outermost in, and the last match wins: the innermost
        // commander among them, or the caller's default when none of them is one.
        LCommander* c = saver.commander;
        for (LView* v : containers)
          if (auto* vc = dynamic_cast<LCommander*>(v)) c = vc;
        LCommander::SetDefaultCommander(c);
      } else if (tag == tag_Comment || tag == tag_UserData) {
        int32_t length = stream->ReadInt32();
        if (length < 0 || size_t(length) > stream->GetLength() - stream->GetMarker())
          throw LException(err_BadLayout, "record length beyond the layout stream");
        stream->SetMarker(stream->GetMarker() + size_t(length));
      } else {
        throw LException(err_BadLayout, "unknown layout tag '" + FourCCText(tag) + "'");
      }
    }
    if (!containers.empty()) throw LException(err_BadLayout, "subpanes not closed");
  } catch (...) {
    // Every object made hangs from the root or is one of the others, and goes with them.
    for (auto it = others.rbegin(); it != others.rend(); ++it) delete *it;
    // Still null when the stream failed before a first object was made; deleting null does
    // nothing.
    delete root;
    throw;
  }
  return root;
}

LPane* UReanimator::ReadObjects(ResIDT ppobID) {
  LDataStream stream(LResourceStore::Application().Get(FourCC("PPob"), ppobID));
  LPane* root = ObjectsFromStream(&stream);
  if (root == nullptr) throw LException(err_BadLayout, "empty layout");
  // ObjectsFromStream has already returned, so its own cleanup no longer covers the tree and a
  // failing FinishCreate needs this one.
  try {
    root->FinishCreate();
  } catch (...) {
    delete root;
    throw;
  }
  return root;
}

// ---------------------------------------------------------------------------------------

void LLayoutWriter::BeginObject(ClassIDT id) {
  mOut.WriteUInt32(tag_ObjectData);
  // The length is not known yet, so a zero holds its place and its position is kept for EndObject.
  // There is only one such position: an object has to be ended before the next begins, and
  // subpanes follow EndObject.
  mLengthAt = mOut.GetMarker();
  mOut.WriteInt32(0);
  mOut.WriteUInt32(id);
}

void LLayoutWriter::EndObject() {
  size_t end = mOut.GetMarker();
  mOut.SetMarker(mLengthAt);
  // Takes off the four bytes of the length field itself. With the field at 4, the class id at 8
  // and ten bytes of data from 12, the end is 22 and the length 14.
  mOut.WriteInt32(int32_t(end - mLengthAt - 4));
  mOut.SetMarker(end);
}

void LLayoutWriter::BeginSubPanes() { mOut.WriteUInt32(tag_BeginSubs); }
void LLayoutWriter::EndSubPanes() { mOut.WriteUInt32(tag_EndSubs); }
void LLayoutWriter::End() { mOut.WriteUInt32(tag_End); }
