/*
 * Builds wizard pages out of Qt controls and carries values between them and the S_WIZARD_DATA
 * record. A constructor lays out the controls in page units, LoadData fills them, and SaveData
 * gathers their contents and passes them to a Save function, whose optional message Outcome shows
 * and turns into S_OK or E_FAIL. The start page has nothing to check and stores its choice
 * directly. LoadData has to run before SaveData, because the station and spacing pages keep loaded
 * values in m_fields and the file page keeps its path in m_path. Filling a control from code does
 * not emit clicked but does emit textChanged, and the handlers are connected with that in mind.
 */
#include "pages/station/wizard/wizard_pages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "pages/station/wizard/wizard_file.h"
#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/files/file_choice.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"

namespace velmora::pages::station {
namespace {

// The length is passed because a string view need not end in a zero.
QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }
std::u16string U(const QString& text) { return text.toStdU16String(); }
// Six significant digits without trailing zeros hide float noise: a float 0.35 widens to about
// 0.34999999 and still shows as "0.35". SaveData reads this text back, so digits beyond the sixth
// are lost on a round trip.
std::u16string General(double value) { return text::Format(u"%.6g", value); }

constexpr QSize kPageUnits{160, 127};
constexpr int kFontHeight = 13;

}  // namespace

// --- The frame ------------------------------------------------------------------------------------

CWizardPageFrame::CWizardPageFrame(PageResources resources, QWidget* sheet)
    : StationDialogFrame(sheet, kPageUnits, u"", kFontHeight), m_resources(std::move(resources)) {
    // Drops any window type set by the base, so that the page is embedded in the sheet instead of
    // opening as a window of its own.
    setWindowFlags(Qt::Widget);
}

// Any answer but Yes counts as false, including the OK of a plain message.
bool CWizardPageFrame::Tell(const SWizardMessage& message) {
    return Ask(message.text, message.caption, message.type) == ui::IDYES;
}

HRESULT CWizardPageFrame::Outcome(const std::optional<SWizardMessage>& message) {
    if (!message) return S_OK;
    const bool yes = Tell(*message);
    // Yes alone is not enough: the message must also be marked as a question, so a plain message
    // ends in E_FAIL however its box is closed.
    return message->question && yes ? S_OK : E_FAIL;
}

QLineEdit* CWizardPageFrame::TextField(int id, const QRect& units) {
    // Starts with an empty rectangle because the position comes from m_layout, in page units.
    auto* field = ui::AddControl<QLineEdit>(this, id, QRect());
    m_layout.Place(field, units, ui::DialogLayout::kTouch);
    m_layout.SetFont(field, u"Tahoma", m_fontHeight);
    return field;
}

QLineEdit* CWizardPageFrame::DigitsField(int id, const QRect& units) {
    QLineEdit* field = TextField(id, units);
    // The pattern accepts an empty field but no sign or decimal point. The validator is a child of
    // the field and is deleted with it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
    return field;
}

double CWizardPageFrame::NumberOf(const QLineEdit* field) { return text::ToDouble(TextOf(field)); }

// --- Start page -----------------------------------------------------------------------------------

CWizardStartPage::CWizardStartPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    using namespace wizard_strings;
    // The order of both arrays is the meaning of StartChoice: index 0 is new, 1 is load and 2 is
    // change.
    const uint32_t texts[3] = {kIdsNewConfiguration, kIdsLoadConfiguration, kIdsChangeConfiguration};
    const int ids[3] = {5279, 5280, 5281};
    // The rows are 25 units apart, with tops at 25, 50 and 75.
    for (int i = 0; i < 3; ++i) m_choices[i] = Choice(ids[i], m_resources.String(texts[i]), {15, 25 + 25 * i, 135, 16});
}

HRESULT CWizardStartPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    // Stays -1 when no button is checked; LoadData takes that as nothing to select.
    data.StartChoice = -1;
    for (int i = 0; i < 3; ++i)
        if (m_choices[i]->isChecked()) data.StartChoice = i;
    return S_OK;
}

HRESULT CWizardStartPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS&) {
    // The range check guards the array index; a value outside 0 to 2 leaves the buttons as they
    // are.
    if (data.StartChoice >= 0 && data.StartChoice < 3) m_choices[data.StartChoice]->setChecked(true);
    // Changing a configuration is offered only when one is loaded.
    m_choices[2]->setEnabled(data.ConfigurationLoaded != 0);
    return S_OK;
}

// --- Station page ---------------------------------------------------------------------------------

CWizardStationPage::CWizardStationPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    Caption(0, u"Station Number:", {4, 4, 62, 10});
    m_number = TextField(5284, {68, 2, 88, 13});
    Caption(0, u"Station Name:", {4, 19, 62, 10});
    m_name = TextField(5330, {68, 17, 88, 13});
    Caption(0, u"Station Stage:", {4, 34, 62, 10});
    m_stage = Field(5307, {68, 32, 60, 13});
    m_stageUnit = Caption(5391, u"", {131, 34, 26, 10});
    Caption(0, u"Station Rated Q", {4, 49, 62, 10});
    m_ratedQ = Field(5308, {68, 47, 60, 13});
    m_ratedQUnit = Caption(5295, u"", {131, 49, 26, 10});
    Caption(0, u"Measurement Number:", {4, 64, 62, 10});
    m_measurement = DigitsField(5306, {68, 62, 60, 13});
    Caption(0, u"Date of Measurement:", {4, 79, 62, 10});
    m_date = ui::AddControl<QDateEdit>(this, 5335, QRect());
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("MM/dd/yyyy"));
    m_layout.Place(m_date, {68, 77, 88, 13}, ui::DialogLayout::kTouch);
    m_layout.SetFont(m_date, u"Tahoma", m_fontHeight);
    Caption(0, u"Units:", {4, 98, 62, 10});
    m_si = Choice(5363, u"SI", {68, 96, 40, 13});
    m_english = Choice(5364, u"English", {110, 96, 48, 13});
    // Uses clicked rather than toggled, so that checking a button in LoadData does not run OnUnits
    // and convert values that were just loaded.
    connect(m_si, &QRadioButton::clicked, this, [this] { OnUnits(true); });
    connect(m_english, &QRadioButton::clicked, this, [this] { OnUnits(false); });
}

// Writes stage and rated Q from m_fields. LoadData passes true and leaves the form to
// StationValueText; OnUnits passes false, so a zero shows as "0.000". The fixed form rounds:
// 3.28084 shows as "3.281", and the next Read takes 3.281.
void CWizardStationPage::ShowValues(bool blankZero) {
    const auto text = [&](double v) { return blankZero ? StationValueText(v) : text::Format(u"%.03lf", v); };
    SetText(m_stage, text(m_fields.stage));
    SetText(m_ratedQ, text(m_fields.ratedQ));
}

SStationFields CWizardStationPage::Read() const {
    // Starts from the loaded fields, so that members without a control here keep their values.
    // m_fields itself is not changed; OnUnits stores the result when it needs to.
    SStationFields f = m_fields;
    f.number = TextOf(m_number);
    f.name = TextOf(m_name);
    f.measurementNumber = TextOf(m_measurement);
    f.stage = NumberOf(m_stage);
    f.ratedQ = NumberOf(m_ratedQ);
    const QDate date = m_date->date();
    f.month = date.month(), f.day = date.day(), f.year = date.year();
    f.si = m_si->isChecked();
    return f;
}

void CWizardStationPage::OnUnits(bool si) {
    // Takes in what the operator has typed first; otherwise ShowValues would overwrite unsaved
    // edits with older numbers.
    m_fields = Read();
    SwitchStationUnits(m_fields, si);
    SetCaption(m_stageUnit, si ? u"m" : u"ft");
    SetCaption(m_ratedQUnit, si ? u"m\u00b3/s" : u"ft\u00b3/s");
    ShowValues(false);
}

HRESULT CWizardStationPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) {
    m_fields = LoadStation(data, units);
    SetText(m_number, m_fields.number);
    SetText(m_name, m_fields.name);
    SetText(m_measurement, m_fields.measurementNumber);
    ShowValues(true);
    // The captions come from the units record here, while OnUnits writes its own after a switch.
    SetCaption(m_stageUnit, RecordText(units.Units[eUNIT_LENGTH].Abbreviation));
    SetCaption(m_ratedQUnit, RecordText(units.Units[eUNIT_DISCHARGE].Abbreviation));
    const QDate given(m_fields.year, m_fields.month, m_fields.day);
    // A record without a usable date, such as year, month and day all zero, gives an invalid
    // QDate. The page then offers the day on which it was constructed.
    m_date->setDate(given.isValid() ? given : m_today);
    (m_fields.si ? m_si : m_english)->setChecked(true);
    return S_OK;
}

HRESULT CWizardStationPage::SaveData(S_WIZARD_DATA& data, S_UNITS& units) {
    // The units record is passed along with the data as a writable reference, so SaveStation
    // receives both together.
    return Outcome(SaveStation(Read(), data, units, m_resources));
}

// --- Party page -----------------------------------------------------------------------------------

CWizardPartyPage::CWizardPartyPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    Caption(0, u"Field Party:", {4, 6, 150, 10});
    m_party = TextField(5332, {4, 17, 152, 13});
    Caption(0, u"ADCP Serial Number:", {4, 36, 150, 10});
    m_meter = TextField(5333, {4, 47, 152, 13});
    Caption(0, u"Meas. Location:", {4, 66, 150, 10});
    // A multi-line edit, so the location may contain line breaks; toPlainText returns them as
    // newline characters.
    m_location = ui::AddControl<QPlainTextEdit>(this, 5334, QRect());
    m_layout.Place(m_location, {4, 77, 152, 44}, ui::DialogLayout::kTouch);
    m_layout.SetFont(m_location, u"Tahoma", m_fontHeight);
}

HRESULT CWizardPartyPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS&) {
    SetText(m_party, data.Party);
    SetText(m_meter, data.MeterNumber);
    m_location->setPlainText(Q(data.LocationDescription));
    return S_OK;
}

HRESULT CWizardPartyPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    // The braces fill the fields by position: party, meter, location. All three are strings, so a
    // swap would compile unnoticed.
    return Outcome(SaveParty({TextOf(m_party), TextOf(m_meter), U(m_location->toPlainText())}, data, m_resources));
}

// --- Spacing page ---------------------------------------------------------------------------------

CWizardSpacingPage::CWizardSpacingPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    // The index in m_choices is the value of m_fields.choice: 0 irregular, 1 by count, 2 by
    // spacing.
    m_choices[0] = Choice(5299, u"Irregularly Spaced Positions", {6, 8, 150, 14});
    Caption(0, u"(The user will be prompted before each measurement to enter the distance.)", {18, 24, 138, 30});
    // The predetermined options belong to the page but are not offered.
    m_choices[1] = Choice(5297, u"Predetermined Number of Measurements", {6, 60, 150, 14});
    // Hidden at once because no pointer to this caption is kept; the controls that have a member
    // are hidden together below.
    Caption(0, u"Max. Measurements", {18, 78, 70, 10})->hide();
    m_count = DigitsField(5303, {90, 76, 40, 13});
    m_choices[2] = Choice(5295, u"Predetermined Spacing Option", {6, 94, 150, 14});
    Caption(0, u"Spacing Distance", {18, 112, 70, 10})->hide();
    m_spacing = Field(5301, {90, 110, 40, 13});
    m_unit = Caption(5302, u"", {133, 112, 24, 10});
    // Hidden but still needed: LoadData fills the count and spacing fields, and SaveData reads
    // them back.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m_choices[1], m_count, m_choices[2], m_spacing, m_unit})
        hidden->hide();
    // The lambda copies i, since the loop variable is gone by the time of a click.
    for (int i = 0; i < 3; ++i) connect(m_choices[i], &QRadioButton::clicked, this, [this, i] { OnChoice(i); });
    // textChanged is also emitted when code sets the text, so both edit handlers need m_loaded and
    // m_selfEdit to tell such writes from typing.
    connect(m_spacing, &QLineEdit::textChanged, this, [this] { OnSpacingEdited(); });
    connect(m_count, &QLineEdit::textChanged, this, [this] { OnCountEdited(); });
}

// Only the field that belongs to the choice can be edited; choice 0, or one out of range, disables
// both. LoadData calls this itself because setChecked does not emit clicked.
void CWizardSpacingPage::OnChoice(int choice) {
    m_fields.choice = choice;
    m_spacing->setEnabled(choice == 2);
    m_count->setEnabled(choice == 1);
}

void CWizardSpacingPage::OnSpacingEdited() {
    // m_loaded is tested first, so while the page is being filled the handler returns without
    // touching m_selfEdit. After that, a set flag is used up by the one call it suppresses.
    if (!m_loaded || std::exchange(m_selfEdit, false)) return;
    m_selfEdit = true;
    SetText(m_count, text::Format(u"%d", CountForSpacing(m_fields.width, NumberOf(m_spacing))));
}

void CWizardSpacingPage::OnCountEdited() {
    if (!m_loaded || std::exchange(m_selfEdit, false)) return;
    // Set before the write because textChanged is emitted during it. If the spacing comes to
    // 3.3333, "3.33" is written; without the flag, OnSpacingEdited would work out a count from
    // 3.33 and overwrite the one being typed.
    m_selfEdit = true;
    SetText(m_spacing, text::Format(u"%.02lf", SpacingForCount(m_fields.width, text::ToInt32(TextOf(m_count)))));
}

HRESULT CWizardSpacingPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS& units) {
    // Silences both edit handlers while the fields are filled; otherwise writing the count would
    // recompute the spacing, and the reverse.
    m_loaded = false;
    m_fields = LoadSpacing(data, units);
    if (m_fields.choice >= 0 && m_fields.choice < 3) m_choices[m_fields.choice]->setChecked(true);
    SetText(m_count, text::Format(u"%d", m_fields.count));
    SetText(m_spacing, General(m_fields.spacing));
    SetCaption(m_unit, RecordText(units.Units[eUNIT_LENGTH].Abbreviation));
    OnChoice(m_fields.choice);
    // Cleared before m_loaded is set, so that the first edit after loading is acted on.
    m_selfEdit = false;
    m_loaded = true;
    return S_OK;
}

HRESULT CWizardSpacingPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    // The choice and the width come from m_fields, which OnChoice and LoadData keep; just the two
    // numbers are read from the controls.
    SSpacingFields f = m_fields;
    f.count = text::ToInt32(TextOf(m_count));
    f.spacing = NumberOf(m_spacing);
    const HRESULT result = Outcome(SaveSpacing(f, data, m_resources));
    // After a successful save the two fields no longer update each other until the next LoadData.
    // A refused save leaves them linked, so the operator can go on correcting.
    if (result == S_OK) m_loaded = false;
    return result;
}

// --- Edge type page -------------------------------------------------------------------------------

CWizardEdgeTypePage::CWizardEdgeTypePage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    // The position in these arrays is the edge type number stored in the record, and 3 is the one
    // with an editable coefficient.
    const char16_t* names[4] = {u"USGS/ISO", u"Triangular", u"Square", u"Coefficient"};
    const char16_t* notes[4] = {u"", u"(0.35)", u"(0.91)", u""};
    const int ids[2][4] = {{5392, 5350, 5351, 5352}, {5393, 5353, 5354, 5355}};
    const int coeffIds[2] = {5357, 5356};
    const char16_t* groups[2] = {u"Left Bank Edge Type", u"Right Bank Edge Type"};
    for (int bank = 0; bank < 2; ++bank) {
        const int top = 2 + 62 * bank;
        Group(0, groups[bank], {3, top, 154, 60});
        for (int t = 0; t < 4; ++t) {
            // Two columns and two rows: t % 2 picks the column and t / 2 the row. For the right
            // bank's type 3, top is 64, which puts the button at x = 8 + 72 = 80 and y = 64 + 12 +
            // 22 = 98.
            m_types[bank][t] = Choice(ids[bank][t], names[t], {8 + 72 * (t % 2), top + 12 + 22 * (t / 2), 68, 14});
            m_types[bank][t]->setAutoExclusive(false);  // each bank's four are one group
            m_types[bank][t]->setEnabled(false);        // the page shows the types; only a coefficient is edited
            if (*notes[t]) Caption(0, notes[t], {48 + 72 * (t % 2), top + 26 + 22 * (t / 2), 24, 9});
        }
        m_coeff[bank] = Field(coeffIds[bank], {110, top + 41, 40, 13});
    }
}

HRESULT CWizardEdgeTypePage::LoadData(const S_WIZARD_DATA& data, const S_UNITS&) {
    const int32_t types[2] = {data.LeftEdgeType, data.RightEdgeType};
    const float coeffs[2] = {data.LeftEdgeCoeff, data.RightEdgeCoeff};
    for (int bank = 0; bank < 2; ++bank) {
        // Sets all four buttons, not only the matching one, because without auto-exclusion
        // checking one does not clear the others.
        for (int t = 0; t < 4; ++t) m_types[bank][t]->setChecked(t == types[bank]);
        SetText(m_coeff[bank], General(coeffs[bank]));
        m_coeff[bank]->setEnabled(types[bank] == 3);
    }
    return S_OK;
}

HRESULT CWizardEdgeTypePage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    // Begins with the record's own types. If a type lies outside 0 to 3, no button is checked and
    // the record's value is passed on unchanged.
    SEdgeTypeFields f{data.LeftEdgeType, data.RightEdgeType, NumberOf(m_coeff[0]), NumberOf(m_coeff[1])};
    for (int bank = 0; bank < 2; ++bank)
        for (int t = 0; t < 4; ++t)
            if (m_types[bank][t]->isChecked()) (bank == 0 ? f.leftType : f.rightType) = t;
    return Outcome(SaveEdgeType(f, data, m_resources));
}

// --- Sampling page --------------------------------------------------------------------------------

CWizardSamplingPage::CWizardSamplingPage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    Caption(0, u"Enter the sample time for each section (sec).", {4, 2, 112, 18});
    m_sampleTime = DigitsField(5310, {118, 4, 38, 13});
    Group(0, u"Flow Type", {3, 21, 154, 22});
    m_other = Check(5389, u"Bidirectional, wind driven, other", {8, 29, 145, 13});
    Caption(0, u"Enter angle of the measurement relative to the flow (deg).", {4, 46, 112, 18});
    m_angle = Field(5396, {118, 48, 38, 13});
    Caption(0, u"Enter true vs. magnetic north.", {4, 68, 104, 10});
    // A signed edit: the variation lies between -180 and +180 degrees.
    m_variation = TextField(5893, {110, 66, 36, 13});
    m_variation->setValidator(new QDoubleValidator(-1000.0, 1000.0, 6, m_variation));
    Caption(0, u"\u00b0", {148, 68, 8, 10});
    // Collects the group, its captions and its two edits, so that LoadData can hide them in one
    // loop. The edits also have their own members for reading and writing.
    m_cutBins[0] = Group(5377, u"Cut Water Profile Bins", {3, 83, 154, 40});
    m_cutBins[1] = Caption(5378, u"Top Bins", {8, 95, 90, 10});
    m_top = DigitsField(5311, {110, 93, 40, 13});
    m_cutBins[2] = m_top;
    m_cutBins[3] = Caption(5379, u"Bins Above Sidelobe", {8, 109, 90, 10});
    m_sidelobe = DigitsField(5312, {110, 107, 40, 13});
    m_cutBins[4] = m_sidelobe;
}

HRESULT CWizardSamplingPage::LoadData(const S_WIZARD_DATA& data, const S_UNITS&) {
    SetText(m_angle, General(data.MeasurementAngle));
    SetText(m_sampleTime, text::Format(u"%d", data.SectionSampleTime));
    SetText(m_variation, General(data.MagneticVariation));
    SetText(m_top, text::Format(u"%d", data.CutTopBins));
    SetText(m_sidelobe, text::Format(u"%d", data.CutBinsAboveSidelobe));
    // The check box stands for flow type 3 alone; any other value shows as unchecked.
    m_other->setChecked(data.FlowType == 3);
    // A new configuration does not offer the bin cuts. The hidden edits still hold the values
    // loaded above, and SaveData reads them like the others.
    if (data.NewConfiguration == 1)
        for (QWidget* w : m_cutBins) w->hide();
    return S_OK;
}

HRESULT CWizardSamplingPage::SaveData(S_WIZARD_DATA& data, S_UNITS&) {
    // Filled by position: sample time, top bins, sidelobe bins, flow flag, angle, variation.
    // Neighbours of the same type could be swapped without a compile error.
    const SSamplingFields f{text::ToInt32(TextOf(m_sampleTime)), text::ToInt32(TextOf(m_top)),
                            text::ToInt32(TextOf(m_sidelobe)),   m_other->isChecked(),
                            NumberOf(m_angle),                   NumberOf(m_variation)};
    return Outcome(SaveSampling(f, data, m_resources));
}

// --- File page ------------------------------------------------------------------------------------

CWizardFilePage::CWizardFilePage(PageResources resources, QWidget* sheet)
    : CWizardPageFrame(std::move(resources), sheet) {
    Caption(0,
            u"Done!\nPlease tap 'Finish' to save the configuration file or use the 'Browse' button to enter a new "
            u"file name.",
            {6, 6, 148, 50});
    m_file = Value(5308, {6, 62, 148, 16});
    m_file->m_bPathEllipsis = true;
    m_file->m_uFormat = ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE;
    auto* frame = ui::AddControl<QFrame>(this, 0, QRect());
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    // One unit larger than the path label on each side: 5, 61, 150 x 18 around 6, 62, 148 x 16.
    m_layout.Place(frame, {5, 61, 150, 18});
    // Created after the label, the frame would lie on top of it; lower() puts it behind.
    frame->lower();
    auto* browse = Button(5307, u"Browse", {56, 88, 48, 16});
    connect(browse, &QPushButton::clicked, this, &CWizardFilePage::OnBrowse);
}

void CWizardFilePage::ShowPath() { ShowValue(m_file, m_path, kBlack, false); }

void CWizardFilePage::OnBrowse() {
    const std::u16string chosen =
        ChooseFile<CFileSaveDialog>(m_resources, this, m_resources.String(wizard_strings::kIdsSaveConfigAs), u"*.xml",
                                    FolderOf(m_path), FileNameOf(m_path));
    // A refused or empty choice returns the old path, so the result can be assigned without a
    // check. The record is not touched until SaveData.
    m_path = AcceptBrowsedPath(m_resources, ui::WindowHandle(this), chosen, m_path);
    ShowPath();
}

HRESULT CWizardFilePage::LoadData(const S_WIZARD_DATA& data, const S_UNITS&) {
    // Taken over unchecked; SaveFile judges it when the page is saved, even if the operator never
    // browsed.
    m_path = data.ConfigFile;
    ShowPath();
    return S_OK;
}

HRESULT CWizardFilePage::SaveData(S_WIZARD_DATA& data, S_UNITS&) { return Outcome(SaveFile(m_path, data, m_resources)); }

}  // namespace velmora::pages::station
