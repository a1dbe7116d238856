/*
 * Stacks two captions, a read-only text field and an OK button in one vertical layout. The text
 * comes from a static method, so it can be read without making a dialog.
 */
#include "ui/shell/TwkAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace twk {

namespace {

constexpr const char* kLines[] = {
    "Qt 6 - The Qt Company Ltd. and other contributors (LGPL 3)",
    "SQLite - public domain",
    "Oniguruma - K.Kosako (BSD licence)",
    "Expat - Thai Open Source Software Center Ltd and Clark Cooper (MIT licence)",
    "libarchive - Tim Kientzle and contributors (BSD licence)",
    "libcurl - Daniel Stenberg and contributors (curl licence)",
    "OpenSSL libcrypto - The OpenSSL Project Authors (Apache licence 2.0)",
    "TagLib - Scott Wheeler and contributors (LGPL 2.1 / MPL 1.1)",
    "FFmpeg - the FFmpeg developers (LGPL 2.1)",
    "zlib - Jean-loup Gailly and Mark Adler (zlib licence)",
};

}  // namespace

QString TwkAboutDlg::Acknowledgements()
{
    QString text;
    // The last entry gets the ending too, so the field ends with an empty line.
    for (const char* line : kLines) text += QString::fromUtf8(line) + QStringLiteral("\r\n");
    return text;
}

TwkAboutDlg::TwkAboutDlg(QWidget* parent) : QDialog(parent), text_(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Tarnwick2 のバージョン情報"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tarnwick2 Version 2.0.0"), this));
    layout->addWidget(new QLabel(QStringLiteral("Copyright (C) tarnwick software"), this));
    text_->setReadOnly(true);
    text_->setPlainText(Acknowledgements());
    // Puts the caret, and with it the visible part, at the first entry.
    text_->moveCursor(QTextCursor::Start);
    text_->ensureCursorVisible();
    layout->addWidget(text_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // The button box only emits accepted; this connection is what ends the dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace twk
