#pragma once
// The about box: the program's name and version, and the acknowledgements of the libraries the
// program is built on in a read-only text field.

#include <QDialog>

class QPlainTextEdit;

namespace twk {

class TwkAboutDlg : public QDialog {
public:
    explicit TwkAboutDlg(QWidget* parent = nullptr);
    // The acknowledgement lines, each ended by CR LF, as the text field holds them.
    static QString Acknowledgements();
    QPlainTextEdit* Text() const { return text_; }

private:
    QPlainTextEdit* text_;
};

}  // namespace twk
