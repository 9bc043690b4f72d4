// An edit box for an unsigned decimal number: typed characters other than the digits and the point
// are turned away (backspace and the editing keys still work), and an on-screen keyboard is asked
// for numbers. Pasted text is taken as it is: the page checks the value when it reads it.
#pragma once

#include <QLineEdit>

class CNumericEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CNumericEdit(QWidget* parent = nullptr);
};
