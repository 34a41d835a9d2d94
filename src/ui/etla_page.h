#pragma once
// The ETLA panel of the editor's sample page: the kind list, the Ps,
// contact-density, constrained e+ and second-phase groups the kind shows, and
// the localizing and plain e+ components. It edits an EtlaPanel in place and
// calls `changed` after every edit; the editor applies its rules and calls
// Refresh. Field objectNames are the names the panel's refusals use
// ("etla.ps_tau0", "etla.plain[2].lifetime").

#include <QWidget>

#include <array>
#include <functional>

#include "params/etla_panel.h"
#include "ui/component_row.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace vor::ui {

class EtlaPage : public QWidget {
  Q_OBJECT

 public:
  EtlaPage(EtlaPanel& panel, std::function<void()> changed, QWidget* parent = nullptr);

  void Refresh();

 private:
  void Edited();

  EtlaPanel& panel_;
  std::function<void()> changed_;
  bool updating_ = false;

  QListWidget* kind_ = nullptr;
  QGroupBox *ps_ = nullptr, *contact_ = nullptr, *constrained_ = nullptr, *second_ = nullptr;
  ValueFieldWidgets psInts_, psTauInf_, psTau0_, psGamma_;
  ValueFieldWidgets ethaInf_, etha0_, ratio_;
  ValueFieldWidgets eplusInts_;
  ValueFieldWidgets secondContr_, secondTau_;
  QSpinBox* localizingCount_ = nullptr;
  QSpinBox* plainCount_ = nullptr;
  struct Localizing {
    QLabel* Number = nullptr;
    ValueFieldWidgets Ints, TauInf, Tau0, Gamma;
  };
  std::array<Localizing, kMaxLocalizing> localizing_;
  struct Plain {
    QLabel* Number = nullptr;
    ValueFieldWidgets Ints, Tau;
  };
  std::array<Plain, kPlainRowPlaces> plain_;
};

}  // namespace vor::ui
