// What the fixed-pixel form needs from GTK to look as it does elsewhere.
#pragma once

class wxFrame;
class wxSpinCtrl;

namespace velstra2 {

// GTK's themes size entries, spin buttons, buttons and choices for a roomier
// layout than the form's fixed sizes (24 pixels high, spin controls 50 pixels
// wide): left alone, their text and the spin buttons' +/- are cut off. This
// trims their padding and minimum sizes inside `frame` only (dialogs keep the
// theme's look). No effect on other toolkits.
void compactFormControls(wxFrame* frame);

// Makes the spin control's own parse of its text (GTK runs it on focus loss
// and Enter) follow the window's reading rule (spin_reading.h) instead of
// keeping the previous value for text it cannot read, and lets its field be
// as narrow as the form makes it.
void useSpinReadingRule(wxSpinCtrl* spin);

}  // namespace velstra2
