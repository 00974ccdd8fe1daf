// The 512 x 512 preview of a mask.
#pragma once

#include <wx/generic/statbmpg.h>
#include <wx/image.h>

namespace velstra2 {

constexpr int kPreviewSize = 512;

// The mask scaled to kPreviewSize x kPreviewSize with the toolkit's
// normal-quality scaling: the same pixels as
// mask.Scale(kPreviewSize, kPreviewSize, wxIMAGE_QUALITY_NORMAL).
//
// For a mask whose sides are whole multiples of the preview's, the toolkit
// gives each preview pixel the average of its block of mask pixels (the
// per-channel sum divided by the block's size, rounded down), and it does
// so a pixel and an index computation at a time: for 8192 x 8192 that took
// as long as decoding the file. Here the mask is read once, row after row,
// in vector-wide sums. Any other size is the toolkit's own
// (nearest neighbour, cheap). A mask with a mask colour or an alpha channel
// (the window never makes one) is left to the toolkit too.
wxImage previewImage(const wxImage& mask);

// The preview control: a bitmap control that takes no input (it is kept
// disabled) and still shows its picture's own pixels. GTK draws a disabled
// native image control in its insensitive look, every pixel halfway to
// grey; this one paints the bitmap itself, unchanged, at its top left
// corner. Its size stays what it was made with, whatever the bitmap.
class PreviewBitmap : public wxGenericStaticBitmap {
public:
    PreviewBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                  const wxString& name);
    void SetBitmap(const wxBitmapBundle& bitmap) override;
};

}  // namespace velstra2
