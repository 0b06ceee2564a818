// The ⎕WI containers and decorations: Selector (a row of tabs over pages),
// Page (one tab's sheet of a Selector, holding the controls made in it),
// Frame (a box with an optional caption) and Icon (a colour icon of the
// application's resources, by number).
//
// Without a widget a Selector keeps its pages' order and the page shown
// itself, as the page control does: the first page made is shown, and a
// page taken out gives the place to the page before it.
#pragma once

#include <cstdint>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiPage;

class QwiSelector final : public QwiVisctrl {
 public:
  QwiSelector(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiSelector() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The page shown changed: onChange.
  void OnChangeHandler();

  int32_t page_count() const;
  // The page shown, from 0; -1 when none is.
  int32_t active_page() const;
  // A page's place from 0 (-1 when it is none of this Selector's), and a
  // move to another place (ignored outside the pages).
  int32_t index_of(const QwiPage* page) const;
  void move_page(QwiPage* page, int32_t index);
  // A page joins as the last, and leaves.
  void add_page(QwiPage* page);
  void remove_page(QwiPage* page);

 private:
  std::vector<QwiPage*> pages_;
  QwiPage* shown_ = nullptr;
};

class QwiPage final : public QwiVisctrl {
 public:
  QwiPage(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void DeleteYourself() override;
  // Opening and closing leave the sheet to its page control, which shows
  // one page at a time.
  void OpenYourself() override;
  void CloseYourself(bool really) override;

 private:
  QwiSelector* selector_ = nullptr;
};

class QwiFrame final : public QwiVisctrl {
 public:
  QwiFrame(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
};

class QwiIcon final : public QwiVisbase {
 public:
  QwiIcon(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The colour icon resource shown; -1 before any.
  int32_t resource() const;

 private:
  int32_t icon_ = -1;
  int32_t resource_ = -1;
};

// Enters Selector, Page, Frame and Icon in the System object's table of makers.
void install_selector_controls();

}  // namespace kova
