#pragma once
// The print preview of a document its caller paints: an A4 page without margins (the
// painters place everything themselves), in a window titled as the document and fitted to
// the screen; printing from it goes to the printer chosen there.
//
// Habit: a window that previews before printing calls showPrintPreview() rather than setting
// up a printer and a preview dialog of its own.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace kadrela::app {

// Modal; returns when the preview is closed. `paint` draws the whole document on the printer
// it is given, each time the preview redraws.
void showPrintPreview(QWidget *parent, const QString &title, const std::function<void(QPrinter &)> &paint);

} // namespace kadrela::app
