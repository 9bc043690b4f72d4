// Field exchange between a dialog's or a page's edit fields and the values behind them, and
// numeric fields for on-screen keyboards.
//
// One exchange runs in one direction over a list of fields: kShow writes every value into its
// field; kRead reads every field back into its value. A field that does not read as what it should
// hold is refused: the system beeps, the field takes the focus with its text selected, its value
// keeps what it had, and the fields after it are left alone (Ok() is false from then on).
//
//     DataExchange read(DataExchange::kRead);
//     read.Number(depthEdit, depth).Number(distanceEdit, distance, u"%.02lf");
//     if (!read.Ok()) return;  // the operator corrects the field that has the focus
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace velmora::ui {

// A field's text as a number, by the rules of field exchange: leading blanks and tabs are skipped,
// the number is read as a decimal number, and only blanks and tabs may follow it. An empty field,
// text after the number, or a text that reads as 0 without beginning with "0" is refused.
std::optional<double> ParseFieldNumber(std::u16string_view text);
// The same for a signed whole number (32 bits; a number beyond them is refused).
std::optional<int32_t> ParseFieldInteger(std::u16string_view text);

class DataExchange {
public:
    enum Direction { kShow, kRead };
    explicit DataExchange(Direction direction) : direction_(direction) {}

    bool Reading() const { return direction_ == kRead; }
    // False once a field was refused.
    bool Ok() const { return refused_ == nullptr; }
    // The refused field, or null.
    QWidget* Refused() const { return refused_; }

    // A 64-bit float, shown with a printf format of one number ("%g": six significant digits).
    DataExchange& Number(QLineEdit* field, double& value, std::u16string_view format = u"%g");
    // A 32-bit float, shown and read the same way.
    DataExchange& Number(QLineEdit* field, float& value, std::u16string_view format = u"%g");
    DataExchange& Integer(QLineEdit* field, int32_t& value, std::u16string_view format = u"%d");
    // Text as it stands; never refused. At most maxLength characters are read (0: no limit).
    DataExchange& Text(QLineEdit* field, std::u16string& value, size_t maxLength = 0);
    // A check box: 0 unchecked, 1 checked, 2 partly checked; any other value shows as 0.
    DataExchange& Check(QAbstractButton* box, int32_t& value);

private:
    template <typename Value, typename Parse>
    DataExchange& Exchange(QLineEdit* field, Value& value, std::u16string_view format, Parse parse);
    void Refuse(QLineEdit* field);
    Direction direction_;
    QWidget* refused_ = nullptr;
};

// What a numeric field takes: digits and "." (kUnsigned), and also "-" (kSigned).
enum class NumericKind { kUnsigned, kSigned };

// Makes field numeric: typed characters (and those an on-screen keyboard commits) other than the
// ones of a number are turned away, backspace and the editing keys still work, and input methods
// are asked for a numeric keyboard. Pasted text is taken as it is. GUI thread.
void MakeNumeric(QLineEdit* field, NumericKind kind = NumericKind::kUnsigned);

}  // namespace velmora::ui
