#include "platform/ui/data_exchange.h"

#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "platform/ui/feedback.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <cmath>
#include <limits>

namespace velmora::ui {
namespace {

constexpr uint32_t kSimpleBeep = 0xFFFFFFFFu;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view SkipBlanks(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

bool OnlyBlanks(std::u16string_view text) {
    for (char16_t c : text)
        if (!IsBlank(c)) return false;
    return true;
}

std::u16string FieldText(const QLineEdit* field) { return field->text().toStdU16String(); }

void ShowText(QLineEdit* field, std::u16string_view text) {
    field->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
}

bool Allowed(char16_t c, NumericKind kind) {
    return (c >= u'0' && c <= u'9') || c == u'.' || (kind == NumericKind::kSigned && c == u'-');
}

bool AllAllowed(const QString& text, NumericKind kind) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F) continue;  // backspace, delete and other editing characters
        if (!Allowed(u, kind)) return false;
    }
    return true;
}

// Turns away what a number cannot hold; watches its field and is owned by it.
class NumericFilter : public QObject {
public:
    NumericFilter(QLineEdit* field, NumericKind kind) : QObject(field), kind_(kind) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->text().isEmpty() && !AllAllowed(key->text(), kind_)) {
                MessageBeep(kSimpleBeep);
                return true;
            }
        } else if (event->type() == QEvent::InputMethod) {
            auto* input = static_cast<QInputMethodEvent*>(event);
            if (!AllAllowed(input->commitString(), kind_)) {
                QString kept;
                for (QChar c : input->commitString())
                    if (Allowed(c.unicode(), kind_)) kept += c;
                input->setCommitString(kept, input->replacementStart(), input->replacementLength());
                MessageBeep(kSimpleBeep);
            }
        }
        return false;
    }

private:
    NumericKind kind_;
};

}  // namespace

std::optional<double> ParseFieldNumber(std::u16string_view text) {
    const std::u16string_view start = SkipBlanks(text);
    if (start.empty()) return std::nullopt;
    size_t consumed = 0;
    const double value = text::ToDouble(start, &consumed);
    if (consumed == 0 || !OnlyBlanks(start.substr(consumed)) || !std::isfinite(value)) return std::nullopt;
    if (value == 0.0 && start.front() != u'0') return std::nullopt;
    return value;
}

std::optional<int32_t> ParseFieldInteger(std::u16string_view text) {
    const std::u16string_view start = SkipBlanks(text);
    if (start.empty()) return std::nullopt;
    size_t at = 0;
    const bool negative = start[at] == u'-';
    if (start[at] == u'-' || start[at] == u'+') ++at;
    int64_t value = 0;
    const size_t digitsFrom = at;
    while (at < start.size() && start[at] >= u'0' && start[at] <= u'9') {
        value = value * 10 + (start[at] - u'0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
        ++at;
    }
    if (at == digitsFrom || !OnlyBlanks(start.substr(at))) return std::nullopt;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return std::nullopt;
    if (value == 0 && start.front() != u'0') return std::nullopt;
    return static_cast<int32_t>(value);
}

void DataExchange::Refuse(QLineEdit* field) {
    refused_ = field;
    MessageBeep(kSimpleBeep);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
}

template <typename Value, typename Parse>
DataExchange& DataExchange::Exchange(QLineEdit* field, Value& value, std::u16string_view format, Parse parse) {
    RequireGuiThread("DataExchange");
    if (!Ok() || !field) return *this;
    if (!Reading()) {
        ShowText(field, text::Format(format, value));
    } else if (const auto read = parse(FieldText(field))) {
        value = *read;
    } else {
        Refuse(field);
    }
    return *this;
}

DataExchange& DataExchange::Number(QLineEdit* field, double& value, std::u16string_view format) {
    return Exchange(field, value, format, ParseFieldNumber);
}

DataExchange& DataExchange::Number(QLineEdit* field, float& value, std::u16string_view format) {
    double wide = value;
    Number(field, wide, format);
    value = static_cast<float>(wide);
    return *this;
}

DataExchange& DataExchange::Integer(QLineEdit* field, int32_t& value, std::u16string_view format) {
    return Exchange(field, value, format, ParseFieldInteger);
}

DataExchange& DataExchange::Text(QLineEdit* field, std::u16string& value, size_t maxLength) {
    RequireGuiThread("DataExchange");
    if (!Ok() || !field) return *this;
    if (!Reading()) {
        ShowText(field, value);
    } else {
        value = FieldText(field);
        if (maxLength && value.size() > maxLength) value.resize(maxLength);
    }
    return *this;
}

DataExchange& DataExchange::Check(QAbstractButton* box, int32_t& value) {
    RequireGuiThread("DataExchange");
    if (!Ok() || !box) return *this;
    auto* tristate = qobject_cast<QCheckBox*>(box);
    if (Reading()) {
        const Qt::CheckState state = tristate ? tristate->checkState() : (box->isChecked() ? Qt::Checked : Qt::Unchecked);
        value = state == Qt::Checked ? 1 : (state == Qt::PartiallyChecked ? 2 : 0);
    } else {
        const int32_t shown = value >= 0 && value <= 2 ? value : 0;
        if (tristate) {
            tristate->setTristate(shown == 2 || tristate->isTristate());
            tristate->setCheckState(shown == 2 ? Qt::PartiallyChecked : (shown == 1 ? Qt::Checked : Qt::Unchecked));
        } else {
            box->setChecked(shown == 1);
        }
    }
    return *this;
}

void MakeNumeric(QLineEdit* field, NumericKind kind) {
    RequireGuiThread("MakeNumeric");
    if (!field) return;
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    new NumericFilter(field, kind);  // owned by the field
}

}  // namespace velmora::ui
