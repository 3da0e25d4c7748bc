#pragma once
// Owns a text that a COM method handed out, freed with CoTaskMemFree.

#include <windows.h>

#include <objbase.h>

#include <memory>

struct task_memory_free {
    void operator()(wchar_t* text) const noexcept { CoTaskMemFree(text); }
};
using task_text = std::unique_ptr<wchar_t, task_memory_free>;

// Calls `getter` (a COM property getter with an LPWSTR* out) and owns what it gave; empty when it
// failed or gave nothing.
template <class Getter>
task_text take_task_text(Getter&& getter) {
    wchar_t* raw = nullptr;
    const HRESULT result = getter(&raw);
    task_text text(raw);
    if (FAILED(result)) text.reset();
    return text;
}
