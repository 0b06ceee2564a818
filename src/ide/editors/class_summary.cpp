// The class summary (see the header).
#include "ide/editors/class_summary.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "core/byte_order.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/editors/function_edit_window.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "marshal/marshal.h"

namespace kova::ide {

namespace {

constexpr uint32_t kBlack = 0, kGrey = 0x808080;
constexpr size_t kHeaderLimit = 1999, kNameLimit = 255, kDescriptionLimit = 1999;
constexpr uint32_t kNameColumn = 0, kClassColumn = 1, kAttributeColumn = 3, kReadOnlyColumn = 4,
                   kDescriptionColumn = 5;
constexpr int kProperty = 2, kFunctionMethod = 3, kOperatorMethod = 4, kConstructor = 10;
constexpr int kPrivateBit = 1, kClassWideBit = 2;
constexpr uint8_t kExternalFlag = 0x20;
constexpr uint8_t kCR = 13;

// Converts byte for byte through fontout, so the limit, counted in internal bytes, is also the
// longest result, and a cut text is simply shorter with no mark at its end.
std::string Display(const std::string& internal, size_t limit) {
  std::string out;
  const size_t n = std::min(internal.size(), limit);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out += char(fontout(uint8_t(internal[i])));
  return out;
}

// A cell that cannot be read as an integer yields `otherwise` rather than an error. The summary
// passes 0, so such a member is written as public, and such a property as read-write and per
// instance.
int Integer(const uint8_t* table, uint32_t row, uint32_t column, int otherwise) {
  int32_t v = 0;
  return get_matrix_integer(table, &v, row, column) == mcode::ok ? int(v) : otherwise;
}

// The C library counts years from 1900 and months from 0, so March 2024 goes in as 124 and 2. The
// remainder by 7 turns a day of week of 7 into 0 and leaves 0 to 6 alone. strftime returns 0 when
// the text does not fit the buffer, which gives an empty string; BuildClassSummary tests for that
// before it writes a date or time.
std::string Format(const calendar_time& t, const char* format) {
  std::tm tm{};
  tm.tm_year = int(t.year) - 1900;
  tm.tm_mon = int(t.month) - 1;
  tm.tm_mday = t.day;
  tm.tm_wday = t.day_of_week % 7;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  char buffer[80];
  const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
  return std::string(buffer, n);
}

// One pass's rows and their two group headings.
struct pass {
  bool (*takes)(int kind);
  const char* own;
  const char* inherited;
};

// The order of the entries is the order of the sections in the text. A member whose kind no entry
// takes gets no line, though its name still counts towards the column width.
const pass kPasses[] = {
    {[](int k) { return k == kConstructor; }, "\r\n\r\nConstructor in ", "\r\n\r\nConstructor inherited from "},
    {[](int k) { return k == kFunctionMethod || k == kOperatorMethod; }, "\r\n\r\nMethods in ",
     "\r\n\r\nMethods inherited from "},
    {[](int k) { return k == kProperty; }, "\r\n\r\nProperties in ", "\r\n\r\nProperties inherited from "},
};

}  // namespace

std::string class_summary::Text() const {
  std::string out;
  for (const summary_piece& p : pieces) out += p.text;
  return out;
}

std::string SummaryDate(const calendar_time& time) { return Format(time, "%x"); }
std::string SummaryTime(const calendar_time& time) { return Format(time, "%X"); }

class_summary BuildClassSummary(apl_task& task, symbol_ref symbol, const std::string& className) {
  class_summary out;
  if (symbol == 0) return out;
  char* text = nullptr;
  int length = 0;
  calendar_time fixed{};
  task.GetObject(className.c_str(), 0, &text, &length, &fixed);
  if (length <= 0 || text == nullptr) return out;
  // The text lives in the workspace: what is needed of it is taken now.
  size_t headerEnd = 0;
  // The header ends at the first carriage return, semicolon or opening brace, whichever comes
  // first, or after 1999 bytes. The carriage return is compared as a raw byte, the other two after
  // conversion, because the text is in the internal encoding.
  while (headerEnd < size_t(length) && headerEnd < kHeaderLimit) {
    const uint8_t c = uint8_t(text[headerEnd]);
    if (c == kCR || fontout(c) == ';' || fontout(c) == '{') break;
    ++headerEnd;
  }
  const std::string header = Display(std::string(text, headerEnd), kHeaderLimit);
  // From here the class counts as shown even if the task gives no member list; the header line
  // alone makes a summary.
  out.shown = true;

  const kova_settings& s = settings();
  const auto classColour = uint32_t(s.syntax_class_color), methodColour = uint32_t(s.syntax_method_color),
             propertyColour = uint32_t(s.syntax_property_color),
             columnColour = uint32_t(s.session_system_message_color),
             commentColour = uint32_t(s.syntax_comment_color);
  // Text in the colour of the last piece is appended to that piece, so neighbours never share a
  // colour. The number of pieces therefore depends on the colour settings and says nothing about
  // the number of members.
  auto put = [&out](std::string t, uint32_t colour) {
    if (!out.pieces.empty() && out.pieces.back().colour == colour) out.pieces.back().text += t;
    else out.pieces.push_back({std::move(t), colour});
  };
  put("Class ", kBlack);
  put(header, classColour);

  // The second 32-bit word of the block is taken as its whole length in bytes. The copy is made
  // before the name lookups below, and only the copy is read from then on.
  if (const array_ref list = task.GetClassMemberList(symbol)) {
    if (const uint8_t* bytes = task.ArrayBytes(list)) out.members.assign(bytes, bytes + rd32(bytes + 4));
  }
  const uint8_t* table = out.members.empty() ? nullptr : out.members.data();
  const uint32_t rows = table ? member_table_rows(table) : 0;
  if (rows > 0) {
    // One width serves all three passes, so the columns line up across sections. It is measured on
    // the internal names under the same limit as Display, which keeps lengths unchanged.
    size_t width = 0;
    for (uint32_t r = 0; r < rows; ++r)
      width = std::max(width, std::min(member_table_text(table, r, kNameColumn).size(), kNameLimit));
    for (const pass& p : kPasses) {
      std::string group;
      bool inGroup = false;
      for (uint32_t r = 0; r < rows; ++r) {
        const int kind = member_table_kind(table, r);
        if (!p.takes(kind)) continue;
        const std::string definer = Display(member_table_text(table, r, kClassColumn), kNameLimit);
        // A heading is written whenever the definer differs from that of the previous row taken in
        // this pass. Rows of definers A, A, B give two headings, while A, B, A would give three,
        // so tidy groups depend on the table's row order. inGroup makes the first row write one
        // even if its definer is empty.
        if (!inGroup || definer != group) {
          group = definer;
          inGroup = true;
          put(definer == className ? p.own : p.inherited, kBlack);
          put(definer, classColour);
          put(":", kBlack);
        }
        std::string name = Display(member_table_text(table, r, kNameColumn), kNameLimit);
        // Taking the larger of the two sizes means the resize can pad a name but never cut it.
        name.resize(std::max(name.size(), width), ' ');
        const int attributes = Integer(table, r, kAttributeColumn, 0);
        const int readOnly = Integer(table, r, kReadOnlyColumn, 0);
        std::string description = Display(member_table_text(table, r, kDescriptionColumn), kDescriptionLimit);
        put("\r\n  ", kBlack);
        if (kind == kProperty) {
          put(name, propertyColour);
          const bool classWide = (attributes & kClassWideBit) != 0;
          // Only the value 1 means read-only. These four texts and the method kinds below are all
          // 14 characters wide, which keeps the access column aligned.
          put(readOnly == 1 ? (classWide ? " R/O Class    " : " R/O Instance ")
                            : (classWide ? " R/W Class    " : " R/W Instance "),
              columnColour);
        } else {
          put(name, methodColour);
          const char* kindText = kind == kOperatorMethod ? " Operator     "
                                 : kind == kConstructor  ? " Constructor  "
                                                         : " Function     ";
          if (kind == kFunctionMethod) {
            // The padded name without its padding: the task's lookup takes no trailing blanks.
            std::string qualified = group + "." + name;
            // The dot is always there to be found, so even a blank name cannot make the search
            // fail and erase the whole string.
            qualified.erase(qualified.find_last_not_of(' ') + 1);
            name_information info;
            // Only function methods are looked up, under the definer's name rather than the edited
            // class's, so inherited ones are found too. If the lookup fails, the member stays a
            // plain function and keeps its description.
            if (task.GetNameInformation(qualified.c_str(), &info) == 0 && (info.flags & kExternalFlag) != 0) {
              kindText = " External     ";
              description.clear();
            }
          }
          put(kindText, columnColour);
        }
        put((attributes & kPrivateBit) ? "Private " : "Public  ", columnColour);
        put(description, commentColour);
      }
    }
  }
  // The year is still 0 if the task filled in no fix time, and then the line is left out.
  if (fixed.year != 0) {
    const std::string date = SummaryDate(fixed);
    if (!date.empty()) {
      put("\r\n\r\nClass last modified ", kGrey);
      put(date, kGrey);
      const std::string time = SummaryTime(fixed);
      if (!time.empty()) put(" " + time, kGrey);
    }
  }
  put("\r\n", kBlack);
  return out;
}

}  // namespace kova::ide

void OutputClassDetails(TAPLShellText* window, kova::symbol_ref symbol, const char* className) {
  if (window == nullptr || window->Contents == nullptr) return;
  kova::apl_task* task = window->mShell ? window->mShell->mTask : nullptr;
  kova::ide::class_summary summary;
  if (task != nullptr) summary = kova::ide::BuildClassSummary(*task, symbol, className ? className : "");
  if (auto* editor = dynamic_cast<TAPLEditWin*>(window)) {
    // The editor's list is a malloc block that it owns, so the old one is freed and the pointer
    // cleared before the new copy is made. This happens even when there is nothing to show, so no
    // list of an earlier class remains. If malloc fails, the pointer stays null and the text is
    // still written.
    std::free(editor->mMemberList);
    editor->mMemberList = nullptr;
    if (!summary.members.empty()) {
      editor->mMemberList = static_cast<uint8_t*>(std::malloc(summary.members.size()));
      if (editor->mMemberList) std::memcpy(editor->mMemberList, summary.members.data(), summary.members.size());
    }
  }
  if (!summary.shown) {
    if (symbol != 0) window->Contents->SetRedraw(true);
    window->Contents->Hide();
    return;
  }
  for (const kova::ide::summary_piece& p : summary.pieces) window->OutputText(p.text.c_str(), p.colour);
  window->Contents->ScrollImageTo(0, 0, false);
}
