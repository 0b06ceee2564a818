// The Menu object of ⎕WI: one element of a menu structure, which it
// becomes by its parent. In a window it is a title of the window's menu
// bar, in another Menu an item of that menu (a submenu once it has items of
// its own), in the System object a pop-up menu; anywhere else it has neither
// item nor pop-up. A chosen item raises onClick on itself and onMenu, with
// the path of the choice, on the window (or the System object for a pop-up).
//
// The menu keeps its items' captions, marks and order; with a widget
// backend they are the framework's menu items, kept up to date.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_controls.h"

namespace kova {

class QwiMenu final : public QwiObj {
 public:
  QwiMenu(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiMenu() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  void OpenYourself() override;
  void DeleteYourself() override;
  // The user chose the item.
  void OnClickHandler();
  // The pop-up is about to open.
  void OnPopupHandler();

  bool has_item() const { return item_; }
  bool is_popup() const { return popup_; }
  // The mark: the framework's item's when there is one (the framework
  // turns a radio group's other items off).
  bool checked() const;
  // The item's place in its menu (a title's in the menu bar), from 0.
  int32_t position() const;
  // The backend's menu item or pop-up (null without a backend).
  qwi_menu* menu_widget() const { return menu_; }

 private:
  int set_property(int32_t id, const uint8_t* value);
  // The items of the menu that this item is in (a title's: the bar's).
  std::vector<QwiMenu*>* container() const;
  void set_checked(bool on);
  void push_positions(const std::vector<QwiMenu*>& items);
  // The window whose form shows the menu bar, when it has a widget.
  qwi_widget* window_form() const;

  bool item_ = false, popup_ = false;
  int32_t style_ = 0;
  std::string caption_;  // display font
  bool checked_ = false, enabled_ = true;
  int32_t group_ = 0;
  int32_t key_ = 0;
  std::vector<QwiMenu*> items_;  // a menu's items in order
  qwi_menu* menu_ = nullptr;
  qwi_gui_backend* gui_ = nullptr;
};

// Enters the Menu class in the System object's table of makers.
void install_menu_controls();

}  // namespace kova
