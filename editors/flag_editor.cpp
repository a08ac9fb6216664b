/*
 * Builds a choice control whose options each carry a bit pattern, and keeps it in step with a byte
 * or 16-bit word of a component. The constructor splits each option into label and bit string and
 * creates radio buttons or a combo box whose activation calls selectIndex. Binding reads the
 * stored value and selects the options whose pattern matches it. selectIndex applies the chosen
 * pattern, writes the result inside the edit bracket and emits the index and the value. Without a
 * bound pointer the value lives in stored_ instead.
 */
#include "editors/flag_editor.h"
#include "report/report.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>

#include <cstring>

namespace {

// The bits an option string gives a value of `width` bits.
int apply_bits(int value, const char* bits, int width)
{
    // Walks the string from its last character, which stands for bit 0; characters past width are
    // ignored. Example: value 0x41 and "*****010" give k=0 '0' clears bit 0 (0x40), k=1 '1' sets
    // bit 1 (0x42), k=2 '0' leaves bit 2 clear, result 0x42.
    const size_t n = std::strlen(bits);
    for (size_t k = 0; k < n && k < static_cast<size_t>(width); ++k) {
        const char c = bits[n - 1 - k];
        if (c == '1')
            value |= 1 << k;
        else if (c == '0')
            value &= ~(1 << k);
    }
    return value;
}

} // namespace

SVFlagEditor::SVFlagEditor(const QString& label, const QStringList& options, int style, QWidget* parent,
                           const char* name, Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags)
{
    QStringList labels;
    for (const QString& option : options) {
        const int eq = option.indexOf('=');
        // section keeps only the part up to a second '=', so "a=01=x" gives "01"; an option ending
        // in '=' also comes out empty and falls back below.
        QString bits = eq < 0 ? QString() : option.mid(eq + 1).section('=', 0, 0);
        labels << (eq < 0 ? option : option.left(eq));
        if (bits.isEmpty()) {
            Report_err("ERROR: SVFlagEditor(), option '%s' must be of the form string=bits.\n",
                       option.toLocal8Bit().constData());
            // Has no '1' or '0', so this option keeps every bit and matches any value.
            bits = QStringLiteral("********");
        }
        bit_texts_.push_back(bits.toStdString());
    }
    // Filled once: the texts no longer move.
    for (const std::string& bits : bit_texts_)
        bits_.append(bits.c_str());

    label_ = makeTitle(label);

    QWidget* control = nullptr;
    if (style == RADIO_BUTTONS) {
        control = new QWidget(this);
        control->setObjectName(QStringLiteral("qBG"));
        auto* row = new QHBoxLayout(control);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        group_ = new QButtonGroup(this);
        group_->setObjectName(QStringLiteral("qBG"));
        for (int i = 0; i < labels.size(); ++i) {
            auto* button = new QRadioButton(labels[i], control);
            button->setObjectName(labels[i]);
            row->addWidget(button);
            group_->addButton(button, i);
        }
        control->setFixedSize(110, label_->height());
        connect(group_, &QButtonGroup::idClicked, this, &SVFlagEditor::selectIndex);
    } else if (style == COMBO_BOX) {
        combo_ = new QComboBox(this);
        combo_->setObjectName(QStringLiteral("qCB"));
        combo_->addItems(labels);
        combo_->setFixedWidth(110);
        control = combo_;
        connect(combo_, &QComboBox::activated, this, &SVFlagEditor::selectIndex);
    } else {
        Report_err("ERROR: SVFlagEditor, style %d unknown\n", style);
        // An unknown style leaves the editor without a control or layout; currentIndex then
        // returns -1.
        return;
    }

    QGridLayout* grid = makeGrid();
    grid->addWidget(label_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(control, 0, 2, 1, 2, Qt::AlignCenter);
    setFixedSize(control->width() + label_->width(), label_->height());
}

void SVFlagEditor::bindFlags(SD_Struct* component, uint8_t* byte, uint16_t* word, int selectFirst)
{
    setComponent(component);
    byte_ = byte;
    word_ = word;
    LoadScope load(this);
    bool matched = false;
    if (byte_ || word_) {
        // Every matching option is selected in turn, so the last match is what shows. Applying a
        // matching pattern leaves the value as it is, so nothing is written here unless
        // forceUpdate asks for it.
        for (int i = 0; i < bits_.count(); ++i)
            if (bitStringMatchesInt(static_cast<const char*>(bits_.get(i)), value())) {
                selectIndex(i);
                matched = true;
            }
    }
    // With no match, option 0 is applied to the current value, which writes its bits.
    if (!matched && selectFirst)
        selectIndex(0);
}

void SVFlagEditor::bind(SD_Struct* component, uint8_t* flags, int selectFirst)
{
    bindFlags(component, flags, nullptr, selectFirst);
}

void SVFlagEditor::bind(SD_Struct* component, int8_t* flags, int selectFirst)
{
    bindFlags(component, reinterpret_cast<uint8_t*>(flags), nullptr, selectFirst);
}

void SVFlagEditor::bindShort(SD_Struct* component, uint16_t* flags, int selectFirst)
{
    bindFlags(component, nullptr, flags, selectFirst);
}

void SVFlagEditor::bindShort(SD_Struct* component, int16_t* flags, int selectFirst)
{
    bindFlags(component, nullptr, reinterpret_cast<uint16_t*>(flags), selectFirst);
}

int SVFlagEditor::value() const
{
    // Sign-extended, so a byte 0xff reads as -1; unbound, stored_ is a signed byte as well.
    if (byte_)
        return static_cast<int8_t>(*byte_);
    if (word_)
        return static_cast<int16_t>(*word_);
    return stored_;
}

bool SVFlagEditor::bitStringMatchesInt(const char* bitString, int value) const
{
    if (!bitString || !*bitString) {
        Report_err("ERROR: SVFlagEditor::bitStringMatchesInt(), NULL bitString passed in '%s'\n",
                   objectName().toLocal8Bit().constData());
        return false;
    }
    // Only the low 16 bits count; a character at position 16 or beyond is compared with a clear
    // bit, so a '1' there never matches and a '0' always does.
    const unsigned low = static_cast<unsigned>(value) & 0xffffu;
    const size_t n = std::strlen(bitString);
    for (size_t k = 0; k < n; ++k) {
        const char c = bitString[n - 1 - k];
        const bool set = k < 16 && (low >> k) & 1u;
        if ((c == '1' && !set) || (c == '0' && set))
            return false;
    }
    return true;
}

int SVFlagEditor::currentIndex() const
{
    if (group_)
        return group_->checkedId();
    if (combo_)
        return combo_->currentIndex();
    return -1;
}

void SVFlagEditor::selectIndex(int i)
{
    // An index outside the options reports itself and changes no bit.
    const char* bits = static_cast<const char*>(bits_.get(i));
    const int current = value();
    // The width follows the binding: 16 bits for a word, otherwise 8, which includes the unbound
    // case.
    int next = bits ? apply_bits(current, bits, word_ ? 16 : 8) : current;
    // Narrowing to the signed width keeps next comparable with value(), which is also
    // sign-extended. Example: byte 0x7f with "1*******" gives 0xff, which narrows to -1.
    next = word_ ? static_cast<int16_t>(next) : static_cast<int8_t>(next);
    if (byte_ || word_) {
        // Writes only when a bit changes, unless forceUpdate asks for the write anyway.
        if (next != current || forceUpdate()) {
            writeBracketed([&] {
                if (byte_)
                    *byte_ = static_cast<uint8_t>(next);
                else
                    *word_ = static_cast<uint16_t>(next);
            });
            Q_EMIT selectedIndex(i);
            Q_EMIT selectedValue(next);
        }
    } else if (next != stored_) {
        stored_ = static_cast<int8_t>(next);
        Q_EMIT selectedIndex(i);
        Q_EMIT selectedValue(next);
    }
    // The control moves to i even when nothing was written, so calls from code such as selectValue
    // show their option too.
    showIndex(i);
}

void SVFlagEditor::showIndex(int i)
{
    const bool force = forceUpdate() != 0;
    if (group_) {
        QAbstractButton* button = group_->button(i);
        // Checking a button does not emit idClicked and setCurrentIndex does not emit activated,
        // so showing an option never loops back into selectIndex.
        if (button && (force || group_->checkedId() != i))
            button->setChecked(true);
    } else if (combo_ && i >= 0 && i < combo_->count() && (force || combo_->currentIndex() != i)) {
        combo_->setCurrentIndex(i);
    }
}

void SVFlagEditor::selectValue(int v)
{
    // Stops at the first match, whereas binding goes through every match and so shows the last
    // one.
    for (int i = 0; i < bits_.count(); ++i)
        if (bitStringMatchesInt(static_cast<const char*>(bits_.get(i)), v)) {
            selectIndex(i);
            return;
        }
}

void SVFlagEditor::setEnabled(bool on)
{
    // Only the label and the control are switched; the editor widget keeps its own enabled state.
    label_->setEnabled(on);
    if (group_)
        for (QAbstractButton* button : group_->buttons())
            button->setEnabled(on);
    if (combo_)
        combo_->setEnabled(on);
}
