// The message boxes' vocabulary, valued as the class library's: the modal results, the kinds of box and
// their buttons. The dialog service (platform/ui/DialogService.h) and the CAD link's port for its boxes
// (cadlink/CadLinkUi.h) both speak it; it needs no windows.
#pragma once

namespace dlg {

enum ModalResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10,
};

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

enum MsgDlgBtn : unsigned {
    mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
    mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7, mbNoToAll = 1u << 8, mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using MsgDlgButtons = unsigned;

} // namespace dlg

// The vocabulary under the name of a namespace that speaks it.
#define SHEETSMITH_MESSAGE_KINDS          \
    using dlg::ModalResult;               \
    using enum dlg::ModalResult;          \
    using dlg::MsgDlgType;                \
    using dlg::MsgDlgBtn;                 \
    using enum dlg::MsgDlgBtn;            \
    using dlg::MsgDlgButtons;
