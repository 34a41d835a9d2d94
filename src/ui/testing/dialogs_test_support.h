#pragma once
// For the window tests: a workspace holding the sample spectrum read from a
// file, and typing into fields as a user does (so the windows see each key).

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include <fstream>

#include "base/testing/test_folder.h"
#include "io/spectrum.h"
#include "ui/sample_spectrum.h"

namespace vor::ui::test {

struct LoadedSpectrum {
  TestFolder Dir;
  Workspace Ws;
  PendingSpectrum Read;

  explicit LoadedSpectrum(int channels = 1024, ChannelRange range = {}) {
    const std::string path = Dir / "spectrum.dat";
    SampleSpectrumShape shape;
    shape.Channels = channels;
    std::ofstream(path, std::ios::binary) << SampleSpectrumFile(shape, "Well annealed Fe");
    NewParameterSet(Ws.Working, false);
    Read = ReadSpectrumForRange(Ws, path);
    if (range.Last > 0) AcceptSpectrumRange(Ws, Read, range);
  }
};

// Replaces the field's text key by key; a read-only field keeps its text.
inline void Type(QWidget* window, const char* field, const QString& text) {
  auto* edit = window->findChild<QLineEdit*>(field);
  QVERIFY2(edit != nullptr, field);
  edit->setFocus();
  edit->selectAll();
  if (text.isEmpty())
    QTest::keyClick(edit, Qt::Key_Delete);
  else
    QTest::keyClicks(edit, text);
}

inline QString TextOf(QWidget* window, const char* field) {
  auto* edit = window->findChild<QLineEdit*>(field);
  return edit ? edit->text() : QString("<no field %1>").arg(field);
}

inline void Click(QWidget* window, const char* box) {
  auto* b = window->findChild<QAbstractButton*>(box);
  QVERIFY2(b != nullptr, box);
  b->click();
}

}  // namespace vor::ui::test
