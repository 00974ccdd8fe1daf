// The window program's entry point.
#include "velstra2FrmApp.h"

wxIMPLEMENT_APP(velstra2FrmApp);
