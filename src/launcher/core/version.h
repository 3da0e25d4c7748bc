#pragma once
// The launcher's own version: shown to the page in the hello message and registered as the
// installed program's DisplayVersion.

inline constexpr char launcher_version[] = "1.0.0-alpha.1+1692";
