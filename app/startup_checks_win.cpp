/*
 * Runs once the main window exists: copies the product label onto its three duplicates, then runs
 * the single-instance guard, then the version gate.
 */
#include "app/startup.h"

#include "app/single_instance.h"
#include "manifest/version_gate.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "ui/main_window.h"

void onMainWindowCreated() {
  const Text productName = ui::labelText(ui::Ctl::标签_软件名);
  ui::setLabelText(ui::Ctl::标签_软件名1, productName);
  ui::setLabelText(ui::Ctl::标签_软件名2, productName);
  ui::setLabelText(ui::Ctl::标签_软件名3, productName);

  // The guard comes before the gate, so a second copy exits before asking the server anything.
  guardSingleInstance(ui::labelText(ui::Ctl::标签_软件名),
                      runtime::gbk("请勿重复运行本程序，如程序未响应请尝试重启电脑！"),
                      runtime::kMbIconWarning);
  manifest::runVersionGate();
}
