// Opening the options dialog: every page made and filled from the property store, the dialog shown
// and laid out; against a plain reference, one QDialog with as many plain child widgets shown the
// same way. The goal: the dialog open within 300 ms.
//
//   bench_option_dialog [rounds]

#include <QApplication>
#include <QDialog>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_compare.h"
#include "core/base/TwkAppLink.h"
#include "core/sys/TwkSys.h"
#include "ui/options/TwkOptionDlg.h"

namespace {

int ShowAndCount(QDialog& dialog)
{
    dialog.show();
    QApplication::processEvents();
    const int count = static_cast<int>(dialog.findChildren<QWidget*>().size());
    bench::Pause pause;
    dialog.hide();
    return count;
}

int OpenOptions()
{
    twk::TwkOptionDlg dialog;
    dialog.Create();
    return ShowAndCount(dialog);
}

int OpenReference(int children)
{
    QDialog dialog;
    dialog.resize(610, 470);
    for (int i = 0; i < children; ++i) new QWidget(&dialog);
    return ShowAndCount(dialog);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    twk::TwkSys sys;
    twk::TwkPropertyMap state;
    twk::AttachCore(&sys, &state);
    const int children = OpenOptions();
    const bench::Outcome o = bench::Compare<int>(
        "options dialog open (" + std::to_string(children) + " widgets)", "a QDialog with as many plain widgets", rounds,
        [] { return OpenOptions(); }, [children] { return OpenReference(children); });
    std::printf("goal: open within 300 ms: %s (%.1f ms)\n", o.oursMs < 300 ? "met" : "NOT met", o.oursMs);
    twk::AttachCore(nullptr, nullptr);
    return 0;
}
