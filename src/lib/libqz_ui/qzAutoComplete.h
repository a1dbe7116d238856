#pragma once
// Auto-completion of an edit control from a qzEnumString: a drop-down list of suggestions, the
// rest of the first suggestion appended inline (selected), and Up/Down opening the list.

#include <QObject>

#include "platform/base/win_types.h"
#include "libqz_ui/qzEnumString.h"

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace libqz {

class qzAutoComplete : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t kOptions = 0x23;  // suggest, append, up/down opens the list

    qzAutoComplete();
    ~qzAutoComplete() override;

    qzEnumString* GetSource() const { return source_; }
    // Binds the edit; the suggestions are read from the source now (Reset, then Next to the end).
    bool Init(QLineEdit* edit);
    // Reads the source again (after the owner added strings).
    void Refresh();
    HRESULT SetOptions();
    QCompleter* GetCompleter() const { return completer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnTextEdited(const QString& text);

    qzEnumString* source_;
    QStringListModel* model_;
    QCompleter* completer_;
    QLineEdit* edit_ = nullptr;
    bool append_ = false;
    bool upDownOpens_ = false;
};

}  // namespace libqz
