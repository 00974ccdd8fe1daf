/*
 * Adapts the form's native GTK widgets in two steps: one tags the frame with a style class to
 * which screen-wide CSS rules are scoped, the other hooks a parser onto a single spin button.
 * Without __WXGTK__ both functions have empty bodies, so callers need no conditionals.
 */
#include "gtk_form.h"

#include <wx/frame.h>
#include <wx/spinctrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "spin_reading.h"

namespace velstra2 {

#ifdef __WXGTK__

namespace {

constexpr const char* kFormClass = "velstra2-form";

constexpr const char* kCompactCss =
    ".velstra2-form spinbutton, .velstra2-form entry, .velstra2-form button,"
    " .velstra2-form combobox button { min-height: 0; padding-top: 0; padding-bottom: 0; }"
    ".velstra2-form spinbutton entry { min-width: 0; padding-left: 2px; padding-right: 0; }"
    // The +/- icons are 16 pixels wide whatever the CSS says; drawn smaller
    // and overlapped by negative margins they leave a 50-pixel spin control
    // room for three digits.
    ".velstra2-form spinbutton button { min-width: 8px; min-height: 8px; padding-left: 0; padding-right: 0;"
    " margin-left: -4px; margin-right: -4px; -gtk-icon-transform: scale(0.5); }";

// Returning TRUE tells GTK that *value already holds the result, so its own parse is skipped. With
// a range of 1 to 10, "abc" gives 1 and "250" gives 10.
gint spinInput(GtkSpinButton* spin, gdouble* value, gpointer) {
    double lo = 0, hi = 0;
    gtk_spin_button_get_range(spin, &lo, &hi);
    *value = spinValueFromText(gtk_entry_get_text(GTK_ENTRY(spin)), static_cast<int>(lo), static_cast<int>(hi));
    return TRUE;
}

}  // namespace

void compactFormControls(wxFrame* frame) {
    // The static initializer runs on the first call only, so further frames reuse the one provider
    // instead of adding the same rules to the screen again.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kCompactCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return css;
    }();
    (void)provider;
    gtk_style_context_add_class(gtk_widget_get_style_context(frame->GetHandle()), kFormClass);
}

void useSpinReadingRule(wxSpinCtrl* spin) {
    GtkWidget* widget = spin->GetHandle();
    g_signal_connect(widget, "input", G_CALLBACK(spinInput), nullptr);
    gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
}

#else

void compactFormControls(wxFrame*) {}
void useSpinReadingRule(wxSpinCtrl*) {}

#endif

}  // namespace velstra2
