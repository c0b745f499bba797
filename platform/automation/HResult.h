// Result codes and the two exceptions of late-bound calls: a failure carrying an HRESULT and a text,
// and a callee's "rejected" answer that the message filter decides about.
#pragma once

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace automation {

using HResult = int32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_UNEXPECTED = static_cast<HResult>(0x8000FFFF);
constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001);
constexpr HResult E_POINTER = static_cast<HResult>(0x80004003);
constexpr HResult E_FAIL = static_cast<HResult>(0x80004005);
constexpr HResult E_ACCESSDENIED = static_cast<HResult>(0x80070005);
constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057);
constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000E);
constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003);
constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005);
constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006);
constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009);
constexpr HResult DISP_E_BADINDEX = static_cast<HResult>(0x8002000B);
constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000E);
constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154);
constexpr HResult CO_E_CLASSSTRING = static_cast<HResult>(0x800401F3);
constexpr HResult CO_E_DLLNOTFOUND = static_cast<HResult>(0x800401F8);
constexpr HResult CO_E_ERRORINDLL = static_cast<HResult>(0x800401F9);
constexpr HResult MK_E_UNAVAILABLE = static_cast<HResult>(0x800401E3);
constexpr HResult CO_E_SERVER_EXEC_FAILURE = static_cast<HResult>(0x80080005);
constexpr HResult RPC_E_CALL_REJECTED = static_cast<HResult>(0x80010001);
constexpr HResult RPC_E_DISCONNECTED = static_cast<HResult>(0x80010108);
constexpr HResult RPC_E_WRONG_THREAD = static_cast<HResult>(0x8001010E);
constexpr HResult RPC_E_INVALID_OBJECT = static_cast<HResult>(0x80010114);
constexpr HResult RPC_E_TIMEOUT = static_cast<HResult>(0x8001011F);

inline bool Failed(HResult hr) { return hr < 0; }

// A failed call: the HRESULT, the error's description and its source (usually the callee's ProgID).
class Error : public std::runtime_error {
public:
    Error(HResult hr, const QString& text, const QString& source = {});
    HResult hr() const { return hr_; }
    const QString& text() const { return text_; }
    const QString& source() const { return source_; }
    void setSource(const QString& source) { source_ = source; }

private:
    HResult hr_;
    QString text_;
    QString source_;
};

// Reject types a callee answers instead of serving a call.
constexpr uint32_t SERVERCALL_ISHANDLED = 0;
constexpr uint32_t SERVERCALL_REJECTED = 1;
constexpr uint32_t SERVERCALL_RETRYLATER = 2;

// Thrown by a callee that does not serve the call now; the caller's message filter decides what follows.
class CallRejected : public std::runtime_error {
public:
    explicit CallRejected(uint32_t rejectType);
    uint32_t rejectType() const { return type_; }

private:
    uint32_t type_;
};

// "0x80020003" for messages.
QString HResultText(HResult hr);

} // namespace automation
