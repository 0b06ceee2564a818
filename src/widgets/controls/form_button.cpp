#include "widgets/controls/form_button.h"

#include "widgets/controls/form.h"

TButton::~TButton() { TForm::ForgetButton(this); }

void TButton::SimulateHotSpotClick(int16_t) {}
