#pragma once
// SVFlagEditor: the data editor of a choice among a few named options, each
// of which sets, clears or keeps bits of an 8-bit or 16-bit flag value of
// the model (or of a component editor). Shown as a row of radio buttons
// (style 0) or a combo box (style 1).
//
// An option is "label=bits": the label up to the first '=', the bits after
// it up to the next '=' or the end. Read from its last character (bit 0)
// towards the first, '1' sets a bit, '0' clears it and any other character
// ('*' by convention) keeps it; "on=*****010" turns 0x41 into 0x42. An option
// without '=' is reported on the error stream and gets "********" (keeps
// every bit, matches every value). The same strings decide which option a
// stored value shows: the first whose '1's are set and '0's clear.
//
// Values are passed on sign-extended (a byte 0xff is -1). Follows the
// binding protocol of editors/data_editor.h.
#include "editors/data_editor.h"
#include "editors/plist.h"

#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;

class SVFlagEditor : public SVDataEditor {
    Q_OBJECT
public:
    enum Style { RADIO_BUTTONS = 0, COMBO_BOX = 1 };

    SVFlagEditor(const QString& label, const QStringList& options, int style, QWidget* parent = nullptr,
                 const char* name = nullptr, Qt::WindowFlags flags = {});

    // Binds a byte or a 16-bit word of the component. Every option that
    // matches the stored value is selected in turn (the last one shows);
    // when none does (or the pointer is null) and selectFirst is set, option
    // 0 is selected, which writes its bits.
    void bind(SD_Struct* component, uint8_t* flags, int selectFirst);
    void bind(SD_Struct* component, int8_t* flags, int selectFirst);
    void bindShort(SD_Struct* component, uint16_t* flags, int selectFirst);
    void bindShort(SD_Struct* component, int16_t* flags, int selectFirst);

    // Every '1' of the string a set bit of the low 16 bits of value, every
    // '0' a clear one; a null or empty string is reported and never matches.
    bool bitStringMatchesInt(const char* bitString, int value) const;
    // The option shown; -1 without a control.
    int currentIndex() const;
    // The value the options work on: the bound one, else the kept one.
    int value() const;

    QButtonGroup* buttonGroup() const { return group_; }
    QComboBox* comboBox() const { return combo_; }

public Q_SLOTS:
    void selectIndex(int i);
    void selectValue(int v);
    void setEnabled(bool on);

Q_SIGNALS:
    void selectedIndex(int i);
    void selectedValue(int v);

private:
    void bindFlags(SD_Struct* component, uint8_t* byte, uint16_t* word, int selectFirst);
    void showIndex(int i);

    uint8_t* byte_ = nullptr;
    uint16_t* word_ = nullptr;
    int8_t stored_ = 0;
    // The bit strings own their texts; the list hands them out by index.
    std::vector<std::string> bit_texts_;
    PList bits_;
    QLabel* label_;
    QButtonGroup* group_ = nullptr;
    QComboBox* combo_ = nullptr;
};
