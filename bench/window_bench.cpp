// bench_window WHITE2048.bmp PATTERN8192.bmp WORKDIR [RUNS]   (under xvfb-run)
// The window's own commands, driven through its event table with the file
// dialogs answered by the test harness: Load Mask on the 8192 x 8192 mask
// (decode, maskImage and the 512 x 512 preview) and Generate object list on
// the 2048 x 2048 white mask at density 1 (every line handed to the system
// at once, with the progress dialog). The time the faked dialog takes to
// accept its path is left out; making and closing the dialog is counted. Prints two medians in seconds, one per line:
// mask loading, then the list.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include <wx/spinctrl.h>

#include "gui_support.h"
#include "timing.h"
#include "velstra2FrmApp.h"

wxIMPLEMENT_APP_NO_MAIN(velstra2FrmApp);

wxLog* newCapturingLog();

namespace {

using velstra2::bench::Clock;
using velstra2::bench::median;
using velstra2::bench::since;

// A file dialog answered with `path`; adds the time it took to *spent.
class TimedFile : public wxExpectModalBase<wxFileDialog, TimedFile> {
public:
    TimedFile(const wxString& path, double* spent) : path_(path), spent_(spent) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override {
        const auto t0 = Clock::now();
        dialog->SetPath(path_);
        for (int i = 0; i < 1000 && dialog->GetPath() != path_; ++i) {
            wxYield();
            wxMilliSleep(1);
        }
        *spent_ += since(t0);
        return wxID_OK;
    }

private:
    wxString path_;
    double* spent_;
};

// The command's time without the faked dialog's.
double timedClick(int id, const std::string& path) {
    double inDialog = 0;
    const auto t0 = Clock::now();
    wxTEST_DIALOG(click(id), TimedFile(wxString::FromUTF8(path), &inDialog));
    return since(t0) - inDialog;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: bench_window WHITE2048.bmp PATTERN8192.bmp WORKDIR [RUNS]\n");
        return 2;
    }
    const std::string white = argv[1], pattern = argv[2], work = argv[3];
    const int runs = argc == 5 ? std::max(1, std::atoi(argv[4])) : 3;
    testing::InitGoogleTest(&argc, argv);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "bench_window: cannot start the toolkit (run under xvfb-run)\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(newCapturingLog());
    if (!wxTheApp->CallOnInit()) return 1;

    std::vector<double> loads, lists;
    // One load first, untimed, as bench_mask_load decodes once before it
    // times: the first 192 MiB a process touches cost the most.
    timedClick(ID_LOADIMAGE, pattern);
    for (int i = 0; i < runs; ++i) loads.push_back(timedClick(ID_LOADIMAGE, pattern));

    loadMask(white);
    typeSpin(ID_LANDMASSWIDTH, "2048");
    setText(ID_OBJECTTYPE, "tree");
    control<wxSpinCtrl>(ID_DENSITY)->SetValue(1);
    const std::string out = work + "/window2048.txt";
    for (int i = 0; i < runs; ++i) {
        std::filesystem::remove(out);
        ::sync();  // as bench_write_floor: no write-back of earlier runs pending
        lists.push_back(timedClick(ID_GENERATELIST, out));
    }
    const bool ok = statusText(1).StartsWith("Saved 4194304 object(s)") && takeErrors().empty();
    std::filesystem::remove(out);

    if (wxWindow* top = wxTheApp->GetTopWindow()) top->Destroy();
    wxTheApp->ProcessIdle();
    wxTheApp->OnExit();
    wxEntryCleanup();
    removeTempDirs();
    if (!ok) {
        std::fprintf(stderr, "bench_window: the list was not written as expected\n");
        return 1;
    }
    std::printf("%.6f\n%.6f\n", median(loads), median(lists));
    return 0;
}
