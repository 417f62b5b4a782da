#include "EditorProfileTarget.h"

#include "settings/ui/AlarmRows.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

void EditorProfileTarget::setTabShown(QWidget* page, bool shown)
{
    m_editor.m_pages->setTabVisible(m_editor.m_pages->indexOf(page), shown);
}

void EditorProfileTarget::resetAlarmPart()
{
    for (const auto set : {AlarmSet::Temperature, AlarmSet::Humidity}) {
        AlarmRowSet& rows = m_editor.alarms(set);
        QCheckBox* first = rows.row(1).chkAlarm;
        // Unticking runs the cascade itself; an unticked row 1 still collapses
        // whatever is shown below it.
        if (first->isChecked())
            first->setChecked(false);
        else
            rows.CascadeAlarmRows(1, false);
    }
    m_editor.m_pages->setCurrentWidget(m_editor.ts1);
    setTabShown(m_editor.ts1, false);
    setTabShown(m_editor.ts2, false);
    m_editor.chkHumidity->setChecked(false);
}

void EditorProfileTarget::setStopMode(int mode)
{
    m_editor.rgStopMode->setItemIndex(mode);
}

void EditorProfileTarget::setLanguage(int language)
{
    m_editor.rgLanguage->setItemIndex(language);
}

void EditorProfileTarget::setCollectTemperature(bool on)
{
    m_editor.chkTemperature->setChecked(on);
}

void EditorProfileTarget::setTemperatureUnit(int unit)
{
    // A different item runs the unit's click handler: labels, limits and the
    // conversion of every threshold shown, before the file's alarms arrive.
    m_editor.rgUnit->setItemIndex(unit);
}

void EditorProfileTarget::applyTemperatureUnit()
{
    m_editor.ApplyTemperatureUnit(m_editor.rgUnit->itemIndex());
}

void EditorProfileTarget::setProbeType(int)
{
    // "In" is the only probe the windows offer.
    m_editor.rgProbeType->setItemIndex(0);
}

void EditorProfileTarget::setTimesOfUse(int times)
{
    m_editor.rgTimesOfUse->setItemIndex(times);
}

void EditorProfileTarget::setOutputPdf(bool on)
{
    m_editor.chkPDF->setChecked(on);
}

void EditorProfileTarget::setOutputCsv(bool on)
{
    m_editor.chkCSV->setChecked(on);
}

void EditorProfileTarget::resetPdfShowFlags()
{
    for (const ConfigEditor::PdfTextControls& pdf : m_editor.m_pdfTexts)
        pdf.check->setChecked(false);
    m_editor.chkTimeFormat->setChecked(false);
    m_editor.rgTimeFormat->setEnabled(false);
}

void EditorProfileTarget::showPdfText(PdfText item, const QString& value)
{
    const ConfigEditor::PdfTextControls& pdf = m_editor.pdfText(item);
    pdf.check->setChecked(true);
    pdf.edit->setText(value);
}

void EditorProfileTarget::setPdfText(PdfText item, const QString& value)
{
    m_editor.pdfText(item).edit->setText(value);
}

void EditorProfileTarget::showPdfTimeFormat(int format)
{
    m_editor.chkTimeFormat->setChecked(true);
    m_editor.rgTimeFormat->setEnabled(true);
    m_editor.rgTimeFormat->setItemIndex(format);
}

void EditorProfileTarget::setPdfTimeFormat(int format)
{
    m_editor.rgTimeFormat->setItemIndex(format);
}

void EditorProfileTarget::setTimeZoneIndex(int index)
{
    m_editor.cbbTimeZone->setCurrentIndex(index);
}

void EditorProfileTarget::setRecordingDays(const QString& days)
{
    m_editor.edtRecordingDays->setText(days);
}

void EditorProfileTarget::setRecordingInterval(const QString& minutes)
{
    m_editor.edtRecordingInterval->setText(minutes);
}

void EditorProfileTarget::setDelayedStart(const QString& minutes, bool delayEnabled)
{
    m_editor.edtDelayedStart->setText(minutes);
    // The switch's handler enables or disables the field and its spinner.
    m_editor.chkDelay->setChecked(delayEnabled);
}

void EditorProfileTarget::hideAlarmTabs()
{
    setTabShown(m_editor.ts1, false);
    setTabShown(m_editor.ts2, false);
}

void EditorProfileTarget::showTemperatureTab()
{
    // When the box is already ticked its handler does not run again, and the
    // tab was hidden by the load; so show both here as well.
    m_editor.chkTemperature->setChecked(true);
    m_editor.rgUnit->setEnabled(true);
    setTabShown(m_editor.ts1, true);
}

void EditorProfileTarget::showHumidityTab()
{
    m_editor.chkHumidity->setChecked(true);
    setTabShown(m_editor.ts2, true);
}

void EditorProfileTarget::enableAlarmRule(AlarmSet set, int n)
{
    AlarmRowSet& rows = m_editor.alarms(set);
    QCheckBox* check = rows.row(n).chkAlarm;
    if (check->isChecked())
        rows.CascadeAlarmRows(n, true);
    else
        check->setChecked(true);
}

void EditorProfileTarget::setAlarmDirection(AlarmSet set, int n, int direction)
{
    m_editor.alarms(set).row(n).rgAlarm->setItemIndex(direction);
}

void EditorProfileTarget::setAlarmThreshold(AlarmSet set, int n, const QString& threshold)
{
    m_editor.alarms(set).row(n).edtAlarmTemperature->setText(threshold);
}

void EditorProfileTarget::setAlarmCondition(AlarmSet set, int n, int condition)
{
    // The list reacts only to the operator's choice, so "Instantly" does not
    // replace the time here; the time that follows sets the caption.
    m_editor.alarms(set).row(n).cbbAlarmCondition->setCurrentIndex(condition);
}

void EditorProfileTarget::setAlarmTime(AlarmSet set, int n, const QString& time)
{
    AlarmRowSet& rows = m_editor.alarms(set);
    QLineEdit* edit = rows.row(n).edtAlarmTime;
    if (edit->text() == time)
        rows.RefreshAlarmTimeCaption(n); // unchanged text: the condition may still be new
    else
        edit->setText(time);
}
