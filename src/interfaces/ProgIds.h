// Program identifiers of the outside components, as callers name them.
#pragma once

namespace fa::progid {

inline constexpr const char* kSecurityInfo = "OrvBase.SecurityInfo";
inline constexpr const char* kLogServer = "OrvBase.LogServer";
inline constexpr const char* kSystemProfile = "OrvBase.SystemProfile";
inline constexpr const char* kTakeNumber = "OrvBase.TakeNumber";
inline constexpr const char* kCheckADOError = "VaZozozOravad.CheckADOError";
inline constexpr const char* kResourceLoader = "LumoRESLOADER.Loader";
inline constexpr const char* kSharedPropertyGroupManager = "MTxSpm.SharedPropertyGroupManager.1";

}  // namespace fa::progid
