// RAII for COM: the calling thread's apartment for a scope, owned interface pointers and
// task-allocated strings.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <utility>

// Initialises COM on this thread for the object's lifetime. A thread that already has a
// single-threaded apartment just counts one more use; the matching uninitialise comes only
// after a successful initialise.
class ComApartment
{
public:
    ComApartment()
        : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))
    {
    }
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
        {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    HRESULT Result() const { return m_result; }

private:
    HRESULT m_result;
};

// Owns one reference to a COM interface.
template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_ptr = std::exchange(other.m_ptr, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    void Reset()
    {
        if (m_ptr)
        {
            std::exchange(m_ptr, nullptr)->Release();
        }
    }
    // For out-parameters: releases what is held and hands out the slot.
    T** Receive()
    {
        Reset();
        return &m_ptr;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    T* Get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

private:
    T* m_ptr = nullptr;
};

// Owns a string allocated with CoTaskMemAlloc.
class CoTaskString
{
public:
    CoTaskString() = default;
    ~CoTaskString() { CoTaskMemFree(m_text); }
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;

    wchar_t** Receive()
    {
        CoTaskMemFree(std::exchange(m_text, nullptr));
        return &m_text;
    }
    const wchar_t* Get() const { return m_text; }

private:
    wchar_t* m_text = nullptr;
};
