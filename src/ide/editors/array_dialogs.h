// The array editor's modal dialogs. The insert dialog asks how many rows or columns to
// put in before or after the current one, the delete dialog (the same panes) how many to
// take out; the array dialog asks for a new type, rank, shape and fill, and warns before
// a change of type that loses the data. They only collect the answer: the editor reads
// the controls after the modal run.
#pragma once

#include <cstdint>
#include <string>

#include "ide/shell/std_dialog.h"
#include "platform/button_panes.h"

class TButton;
class TCSpinEdit;
class TCSpinEditArrows;
class TComboBox;
class TLabel;
class TRadioButton;

// The insert dialog's second confirming button: insert after the current row or column.
constexpr int32_t kInsertAfterResult = 999;

// The two commands every editor dialog answers: Close Window (13100) as its Cancel button,
// and the APL keyboard switch (13603), which broadcasts the change to the first shell's
// windows. False for any other command.
bool ObeyEditorDialogCommand(CommandT command, TAPLStdDialog* dialog);
// Their status (the switch's item text follows the setting); false for any other.
bool EditorDialogCommandStatus(CommandT command, bool& enabled, std::string& name);

class TAPLInsertDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1035;
  static constexpr int32_t kMaxCount = 9999;

  TAPLInsertDialog(TComponent* owner, short resourceId);

  TRadioButton* RadioButtonRow = nullptr;  // pane 5005
  TRadioButton* RadioButtonCol = nullptr;  // pane 5006
  TButton* AfterBtn = nullptr;             // pane 5007
  LPane* Pane5008 = nullptr;
  TCSpinEdit* SpinEditCount = nullptr;     // pane 5032
  TCSpinEditArrows* SpinArrows = nullptr;  // pane 5033
  TLabel* LabelPosition = nullptr;         // pane 5010

  // What the editor reads after the run.
  bool ColumnsChecked() const;
  int32_t Count() const;

  void SpinEditCountChange(TObject*);
  void SpinEditCountExit(TObject*);
  void SpinEditCountKeyPress(TObject*, char& key);
  void RadioButtonRowClick(TObject*);
  void RadioButtonColClick(TObject*);
  void OKBtnClick(TObject* sender) override;

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

 private:
  void FinishBorlandForm();
  void SetRadioCaptions();
  void CheckCount();
  void RadioClick();
  LRadioGroup mRadioGroup;
};

class TAPLDeleteDialog : public TAPLInsertDialog {
 public:
  static constexpr ResIDT kResourceID = 1036;
  explicit TAPLDeleteDialog(TComponent* owner);
};

class TAPLArrayDialog : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1037;
  static constexpr int kAxes = 5;

  // `owner`: the array editor, whose working copy is the array being changed.
  explicit TAPLArrayDialog(TComponent* owner);

  TComboBox* ComboType = nullptr;  // pane 5008: "Character", "Numeric", "Nested/Mixed", "Object reference"
  TComboBox* ComboRank = nullptr;  // pane 5009: "0 (Scalar)" ... "5"
  TComboBox* ComboFill = nullptr;  // pane 5015
  TCSpinEdit* SpinAxis[kAxes] = {};
  TCSpinEditArrows* SpinArrows[kAxes] = {};
  LPane* LabelShape = nullptr;  // pane 5006
  LPane* Pane5004 = nullptr;
  LPane* Pane5005 = nullptr;
  LPane* Pane5007 = nullptr;

  // The array being changed (the editor's working copy) and whether Cancel ended the run.
  const uint8_t* mArray = nullptr;
  bool mCancelled = false;

  // The answer: indexes of the three lists and the axis lengths.
  int TypeIndex() const;
  int RankIndex() const;
  int FillIndex() const;
  int32_t AxisLength(int axis) const;

  void ComboTypeChange(TObject*);
  void ComboRankChange(TObject*);
  void SpinEditKeyPress(TObject*, char& key);
  void SpinEditExit(TObject* sender);
  void OKBtnClick(TObject* sender) override;
  void CancelBtnClick(TObject* sender) override;
  void FormCloseQuery(TObject* sender, bool& canClose);

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;

  // The warning before changing an array of type `oldType` to the list's type `typeIndex`
  // with its data; empty when the change loses nothing worth a question.
  static std::string ConversionWarning(uint8_t oldType, int typeIndex);

 private:
  void FinishBorlandForm();
};
