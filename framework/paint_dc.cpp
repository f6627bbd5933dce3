/*
 * Pairs BeginPaint with EndPaint over one object's lifetime; without a device context, EndPaint is
 * skipped.
 */
#include "framework/paint_dc.h"

#include "framework/wnd.h"

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window ? window->GetSafeHwnd() : nullptr)
{
    if (m_hWnd != nullptr)
    {
        m_hDC = ::BeginPaint(m_hWnd, &m_ps);
    }
}

CPaintDC::~CPaintDC()
{
    if (m_hDC != nullptr)
    {
        ::EndPaint(m_hWnd, &m_ps);
    }
}
