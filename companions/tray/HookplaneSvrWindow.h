// The keeper's start window and its start: the server module registered from the keeper's folder, one
// HpApplication created and published as the shared object, the window hidden after a second.
#pragma once

#include "companions/tray/ActiveObject.h"
#include "platform/ui/Component.h"

#include <QTimer>
#include <memory>
#include <optional>

class QLabel;

namespace hookplane {

// Loads the library, calls its DllRegisterServer, frees it; true when that answered S_OK.
bool RegisterServerLibrary(const QString& libraryFile);

// The shared object of the keeper's process, released at its end.
automation::ObjectPtr& SharedHpApplication();

} // namespace hookplane

class TTrayForm1 : public ui::Form {
    Q_OBJECT
public:
    // The server module's folder (the keeper's own).
    explicit TTrayForm1(const QString& moduleFolder);
    ~TTrayForm1() override;

    QLabel* Label1;
    QTimer* Timer1;

    // Whether FormCreate created and published the shared object.
    bool Published() const { return active_.has_value(); }
    // Revokes the publication (FormClose).
    void Unpublish();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate(const QString& moduleFolder);
    std::optional<TActiveObject> active_;
};
