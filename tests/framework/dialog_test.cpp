// Dialogs from real templates driven with window messages: data exchange both ways, the message
// map (commands, window messages, base-class chaining, default processing), routing to the
// application object, modal runs, owners, and exceptions kept inside the window procedure.
#include "framework/framework.h"
#include "framework_fixture.h"
#include "framework_test_resources.h"
#include "tests/support/message_box_hook.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using testing_support::MessageBoxHook;
using testing_support::PumpMessages;

constexpr UINT kAppCommand = 0x8100;    // only the application handles it
constexpr UINT kBaseCommand = 0x8200;   // only the dialog's base class handles it
constexpr UINT kSharedCommand = 0x8201; // both dialog classes handle it
// Numbers from WM_APP up are free for an application's own messages. The WM_USER range would not
// do here, because dialog windows use it themselves, for example for DM_GETDEFID.
constexpr UINT WM_FW_PRIVATE = WM_APP + 1;
constexpr UINT WM_FW_THROW = WM_APP + 2;
constexpr UINT WM_FW_BASE = WM_APP + 3;
constexpr UINT WM_FW_RUNNING = WM_APP + 4;

// Only its being non-null matters: it stands for a successful open. It points at no object and
// must not be dereferenced.
CDocument* const kSomeDocument = reinterpret_cast<CDocument*>(1);

// Records what the framework asks of the application: the paths it is told to open and the
// commands that no dialog handled. openResult decides whether an open counts as a success.
class TestApp : public CWinApp
{
public:
    std::vector<CString> opened;
    CDocument* openResult = kSomeDocument;
    int appCommands = 0;

    // Commands for recent entries end up here. Returning null reports a failed open, which makes
    // the framework drop the entry from the recent list.
    CDocument* OpenDocumentFile(LPCWSTR path) override
    {
        opened.emplace_back(path);
        return openResult;
    }
    void OnAppCommand() { ++appCommands; }

    // Each class links its entries to its base class's map through a function pointer, so a lookup
    // can walk from the derived class towards the base. The tables are static, so the returned
    // pointer stays valid after the call.
    static const MessageMap* GetThisMessageMap()
    {
        using T = TestApp;
        static constexpr MessageMapEntry entries[] = {
            MapCommand<kAppCommand, &T::OnAppCommand>(),
        };
        static constexpr MessageMap map{&CWinApp::GetThisMessageMap, entries};
        return &map;
    }
    // The virtual call gives the map of the object's real class, which is where a lookup has to
    // start; the static function above serves as the link for derived maps.
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// One object serves the whole test program and outlives each test, so its state must be reset: the
// fixture does so in SetUp and TearDown, while tests without the fixture clear m_pMainWnd
// themselves.
TestApp theApp;

// The base dialog class: its own map entries, which the derived class inherits or overrides.
class BaseFieldsDialog : public CDialogEx
{
public:
    BaseFieldsDialog() : CDialogEx(IDD_FW_FIELDS) {}
    // Handlers of this class and of the derived one write to the same list, so a test sees which
    // of them ran and that no second one ran as well.
    std::vector<std::string> calls;

    void OnBaseCommand() { calls.push_back("base command"); }
    void OnSharedCommand() { calls.push_back("base shared"); }
    // The value 7 is arbitrary but not zero, so a test can tell the handler's own result from that
    // of default processing.
    LRESULT OnBaseMessage(WPARAM, LPARAM)
    {
        calls.push_back("base message");
        return 7;
    }

    static const MessageMap* GetThisMessageMap()
    {
        using T = BaseFieldsDialog;
        static constexpr MessageMapEntry entries[] = {
            MapCommand<kBaseCommand, &T::OnBaseCommand>(),
            MapCommand<kSharedCommand, &T::OnSharedCommand>(),
            MapMessage<WM_FW_BASE, &T::OnBaseMessage>(),
        };
        static constexpr MessageMap map{&CDialogEx::GetThisMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// The dialog most tests run against. Its fields start with values that the first transfer must
// show in the controls, and its handlers either record what they were given or pass it on,
// depending on the switches below.
class FieldsDialog : public BaseFieldsDialog
{
public:
    CString m_strText = u"Initial \u00e9dit";
    CEdit m_editText;
    CStatic m_staticLabel;
    CString m_strLabel = u"C:\\Work";
    BOOL m_bOption = TRUE;
    CComboBox m_comboKinds;
    // Bound to an id for which the dialog has no control; the transfer must skip it and leave this
    // text as it is.
    CString m_strAbsent = u"untouched";

    bool passSetText = true;
    bool updateMenus = false; // run the menu upkeep on WM_INITMENUPOPUP
    HICON dragIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    std::vector<UINT> sysCommands;
    std::vector<CString> setTexts;
    HMENU popupSeen = nullptr;
    // The starting 99 here and in popupIsSystem is a value no test expects, so a handler that was
    // not called cannot pass for one that was.
    UINT popupIndex = 99;
    BOOL popupIsSystem = 99;
    int paints = 0;
    bool paintWithDC = false; // paint with a CPaintDC instead of the base painting
    bool paintDCValid = false;
    int okCommands = 0;

    // Runs for both directions, with pDX carrying which one. The edit transfers its text before
    // its control object is bound and the label after, so both orders are exercised. Later
    // transfers run the same lines again and must keep the existing bindings.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_FW_EDIT, m_strText);
        DDX_Control(pDX, IDC_FW_EDIT, m_editText);
        DDX_Control(pDX, IDC_FW_LABEL, m_staticLabel);
        DDX_Text(pDX, IDC_FW_LABEL, m_strLabel);
        DDX_Check(pDX, IDC_FW_CHECK, m_bOption);
        DDX_Control(pDX, IDC_FW_COMBO, m_comboKinds);
        DDX_Text(pDX, IDC_FW_ABSENT, m_strAbsent);
    }

    // Because this map is searched before the base class's, the base handling of IDOK is not
    // reached and no end result is set.
    void OnOkCommand() { ++okCommands; } // takes IDOK: the dialog stays open
    void OnSelect() { calls.push_back("select"); }
    void OnSharedCommand() { calls.push_back("derived shared"); }
    LRESULT OnPrivate(WPARAM wParam, LPARAM lParam)
    {
        return static_cast<LRESULT>(wParam) + lParam;
    }
    // Default() hands the message now being processed to the original procedure, which stores the
    // text. Returning TRUE without it reports success to the sender although the window text stays
    // unchanged.
    LRESULT OnSetText(WPARAM, LPARAM lParam)
    {
        setTexts.emplace_back(reinterpret_cast<LPCWSTR>(lParam));
        return passSetText ? Default() : TRUE;
    }
    // The exception must not leave the window procedure, since it would then have to unwind
    // through the system's own frames; the framework is expected to catch and report it.
    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("broken handler"); }
    void OnSysCommand(UINT nID, LPARAM lParam)
    {
        sysCommands.push_back(nID);
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing: 0x001F & 0xFFF0 is 0x0010 and stays here, while SC_CLOSE goes on to the base
        // class.
        if ((nID & 0xFFF0) != 0x0010)
        {
            BaseFieldsDialog::OnSysCommand(nID, lParam);
        }
    }
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu)
    {
        // The base class goes first, so updateMenus works on the popup after any base handling.
        // The values are recorded before the upkeep runs.
        BaseFieldsDialog::OnInitMenuPopup(popup, index, sysMenu);
        popupSeen = popup ? popup->m_hMenu : nullptr;
        popupIndex = index;
        popupIsSystem = sysMenu;
        if (updateMenus)
        {
            UpdateMenuItems(popup);
        }
    }
    HCURSOR OnQueryDragIcon() { return static_cast<HCURSOR>(dragIcon); }
    // Either path has to validate the window, or the system would go on producing WM_PAINT. The
    // base painting does so in one case; in the other CPaintDC does, through BeginPaint and the
    // EndPaint of its destructor.
    void OnPaint()
    {
        ++paints;
        if (!paintWithDC)
        {
            BaseFieldsDialog::OnPaint();
            return;
        }
        CPaintDC dc(this);
        // The object's own handle must be the one that BeginPaint filled into the paint structure,
        // not a second context.
        paintDCValid = dc.GetSafeHdc() != nullptr && dc.m_ps.hdc == dc.m_hDC;
    }

    // The menu upkeep of a dialog: every item of the popup through the command routing, the
    // item count read again after each item.
    void UpdateMenuItems(CMenu* popup)
    {
        CCmdUI state;
        if (popup == nullptr || popup->GetMenuItemCount() == 0)
        {
            return;
        }
        // An update can add or remove items, so a count taken once would go stale. With two recent
        // entries the File popup grows from 5 items to 6, and a fixed bound of 5 would leave out
        // the last one.
        for (UINT position = 0; position < static_cast<UINT>(popup->GetMenuItemCount()); ++position)
        {
            // An item that opens a submenu has no command id to route, so its own items are
            // updated instead.
            if (CMenu* sub = popup->GetSubMenu(static_cast<int>(position)))
            {
                UpdateMenuItems(sub);
                continue;
            }
            // One state object serves all items of this popup, and an update may change it. Index,
            // id, menu and count are therefore set afresh each time from the loop's own position.
            state.m_nIndex = position;
            state.m_nID = popup->GetMenuItemID(static_cast<int>(position));
            state.m_pMenu = popup;
            state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
            state.DoUpdate(this, FALSE);
        }
    }

    // These entries are found before those of BaseFieldsDialog. So kSharedCommand runs the derived
    // handler alone, while kBaseCommand has no entry here and is found one step further along the
    // chain.
    static const MessageMap* GetThisMessageMap()
    {
        using T = FieldsDialog;
        static constexpr MessageMapEntry entries[] = {
            MapMessage<WM_SYSCOMMAND, &T::OnSysCommand>(),
            MapMessage<WM_INITMENUPOPUP, &T::OnInitMenuPopup>(),
            MapMessage<WM_PAINT, &T::OnPaint>(),
            MapMessage<WM_QUERYDRAGICON, &T::OnQueryDragIcon>(),
            MapCommand<IDOK, &T::OnOkCommand>(),
            MapCommand<ID_FW_SELECT, &T::OnSelect>(),
            MapCommand<kSharedCommand, &T::OnSharedCommand>(),
            MapMessage<WM_FW_PRIVATE, &T::OnPrivate>(),
            MapMessage<WM_SETTEXT, &T::OnSetText>(),
            MapMessage<WM_FW_THROW, &T::OnThrow>(),
        };
        static constexpr MessageMap map{&BaseFieldsDialog::GetThisMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// A modal dialog that posts itself one message as it initialises.
class PlainDialog : public CDialog
{
public:
    explicit PlainDialog(UINT templateId = IDD_FW_PLAIN, CWnd* parent = nullptr)
        : CDialog(templateId, parent)
    {
    }
    // Zero means that nothing is posted. A modal run then needs something else to end it, so tests
    // that call DoModal on an existing template set this first.
    UINT postMessage = 0;
    WPARAM postWParam = 0;
    HWND ownerAtInit = nullptr;
    // Starts as true and changes only when there is a main window other than this dialog, so false
    // proves that the main window was disabled by the time of initialisation.
    bool mainEnabledAtInit = true;
    int focusAtRun = 0; // the control that had the focus once the dialog ran
    int okCalls = 0;

    // The window exists by now, so its owner can be read, but the modal loop does not run yet. The
    // base result is returned unchanged because it tells the system whether to set the initial
    // focus.
    BOOL OnInitDialog() override
    {
        const BOOL result = CDialog::OnInitDialog();
        ownerAtInit = ::GetWindow(GetSafeHwnd(), GW_OWNER);
        if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this)
        {
            mainEnabledAtInit = main->IsWindowEnabled() != FALSE;
        }
        // Posted, not sent: a sent message would run OnRunning at once, before the focus is set
        // and before the loop could take the closing message.
        PostMessage(WM_FW_RUNNING);
        return result;
    }
    void OnOK() override
    {
        ++okCalls;
        CDialog::OnOK();
    }
    // Posted as it initialises: arrives once the modal loop runs.
    void OnRunning()
    {
        // Read here and not in OnInitDialog, since the system sets the initial focus only after
        // that returns.
        focusAtRun = ::GetDlgCtrlID(::GetFocus());
        if (postMessage != 0)
        {
            PostMessage(postMessage, postWParam, 0);
        }
    }

    static const MessageMap* GetThisMessageMap()
    {
        using T = PlainDialog;
        static constexpr MessageMapEntry entries[] = {
            MapMessage<WM_FW_RUNNING, &T::OnRunning>(),
        };
        static constexpr MessageMap map{&CDialog::GetThisMessageMap, entries};
        return &map;
    }
    const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
};

// Sends a command as a menu sends it.
void SendMenuCommand(CWnd& window, UINT id)
{
    // A zero high word and a zero lParam mark a menu command; a control would pass its
    // notification code and its window handle there.
    window.SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

// Sends a button's click notification.
void ClickButton(CWnd& dialog, int id)
{
    // BN_CLICKED is zero too, so the window handle in lParam is what sets a click apart from a
    // menu command.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog.GetSafeHwnd(), id)));
}

// Gives each test a fresh modeless dialog, already created and initialised. No modal loop runs, so
// a dialog that is asked to end merely stores its result, which the tests read with GetEndResult.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before Create, because the dialog's probe control is made while the dialog
        // is created.
        testing_support::RegisterInitProbeClass();
        theApp.SetRegistryKey(nullptr); // no settings store: nothing is read or written
        // A new list of four places drops the entries that earlier tests left in the shared
        // application object.
        theApp.m_pRecentFileList = std::make_unique<CRecentFileList>(4);
        theApp.opened.clear();
        theApp.openResult = kSomeDocument;
        theApp.appCommands = 0;
        ASSERT_TRUE(m_dialog.Create());
    }
    // A test may have made m_dialog the main window. The fixture is destroyed right after this, so
    // the pointer would otherwise dangle into the next test.
    void TearDown() override { theApp.m_pMainWnd = nullptr; }

    HWND Item(int id) const { return ::GetDlgItem(m_dialog.GetSafeHwnd(), id); }
    CString ItemText(int id) const { return CWnd::FromHandle(Item(id))->GetWindowText(); }

    FieldsDialog m_dialog;
};

TEST_F(DialogTest, InitialisationAppliesTheInitDataThenShowsTheFields)
{
    // Exactly one entry is expected, so a record applied twice would fail as well as one not
    // applied at all.
    EXPECT_EQ(testing_support::ProbeRecords(Item(IDC_FW_PROBE)),
              std::vector<std::string>{"probe!"});
    EXPECT_EQ(ItemText(IDC_FW_EDIT), CString(u"Initial \u00e9dit"));
    EXPECT_EQ(ItemText(IDC_FW_LABEL), CString(u"C:\\Work")); // the template's "-" is replaced
    EXPECT_EQ(::SendMessageW(Item(IDC_FW_CHECK), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(m_dialog.m_strAbsent, CString(u"untouched"));
}

TEST_F(DialogTest, ControlObjectsAreBoundOnTheFirstTransferAndReleasedWithTheWindow)
{
    const HWND edit = Item(IDC_FW_EDIT);
    EXPECT_EQ(m_dialog.m_editText.GetSafeHwnd(), edit);
    EXPECT_EQ(m_dialog.m_staticLabel.GetSafeHwnd(), Item(IDC_FW_LABEL));
    EXPECT_EQ(m_dialog.m_comboKinds.GetSafeHwnd(), Item(IDC_FW_COMBO));
    // The permanent lookup finds only handles bound to an object. FromHandle must give that same
    // object, not a second wrapper for the same window.
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &m_dialog.m_editText);
    EXPECT_EQ(CWnd::FromHandle(edit), &m_dialog.m_editText);
    m_dialog.UpdateData(TRUE); // later transfers keep the same binding
    EXPECT_EQ(m_dialog.m_editText.GetSafeHwnd(), edit);

    // A bound control still works through its original procedure.
    m_dialog.m_editText.SetWindowText(L"typed");
    EXPECT_EQ(m_dialog.m_editText.GetWindowText(), CString(u"typed"));

    // Both handles are kept in locals because the objects lose theirs on destruction, and the
    // final lookups need the old values.
    const HWND dialog = m_dialog.GetSafeHwnd();
    // Destroying the dialog destroys its child windows too, so the bound control objects must let
    // go of their handles as well.
    EXPECT_TRUE(m_dialog.DestroyWindow());
    EXPECT_EQ(m_dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_dialog.m_editText.GetSafeHwnd(), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(dialog), nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), nullptr);
}

TEST_F(DialogTest, ControlsIntoFieldsAndBack)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* label;
        int check;
    };
    const Case cases[] = {
        {u"MyApp", u"D:\\Other", BST_UNCHECKED},
        {u"", u"", BST_CHECKED},
        {u"\u041f\u0440\u043e\u0435\u043a\u0442 & co", u"C:\\R&D \u00e9t\u00e9", BST_UNCHECKED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        ::SetWindowTextW(Item(IDC_FW_EDIT), CString(c.text).Wide());
        ::SetWindowTextW(Item(IDC_FW_LABEL), CString(c.label).Wide());
        ::SendMessageW(Item(IDC_FW_CHECK), BM_SETCHECK, static_cast<WPARAM>(c.check), 0);
        EXPECT_TRUE(m_dialog.UpdateData(TRUE));
        EXPECT_EQ(m_dialog.m_strText, CString(c.text));
        EXPECT_EQ(m_dialog.m_strLabel, CString(c.label));
        // BST_CHECKED and BST_UNCHECKED equal TRUE and FALSE, so the check state can be compared
        // with the field directly.
        EXPECT_EQ(m_dialog.m_bOption, c.check);

        // Each field gets a value that differs from what its control shows, so a push that did
        // nothing would be noticed: "MyApp" has to become "back MyApp", and the check box flips.
        m_dialog.m_strText = CString(u"back ") + c.text;
        m_dialog.m_strLabel = CString(c.label) + u"\\x";
        m_dialog.m_bOption = c.check == BST_CHECKED ? FALSE : TRUE;
        EXPECT_TRUE(m_dialog.UpdateData(FALSE));
        EXPECT_EQ(ItemText(IDC_FW_EDIT), CString(u"back ") + c.text);
        EXPECT_EQ(ItemText(IDC_FW_LABEL), CString(c.label) + u"\\x");
        EXPECT_EQ(::SendMessageW(Item(IDC_FW_CHECK), BM_GETCHECK, 0, 0),
                  c.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
    }
}

TEST_F(DialogTest, ComboBoxSortsAndSelects)
{
    CComboBox& combo = m_dialog.m_comboKinds;
    for (const wchar_t* kind : {L"txt", L"cpp", L"h", L"vcxproj"})
    {
        combo.AddString(kind);
    }
    EXPECT_EQ(combo.GetCount(), 4);
    // The strings went in as txt, cpp, h, vcxproj and are kept sorted as cpp, h, txt, vcxproj.
    // Index 4 lies one past the end and gives an empty string.
    EXPECT_EQ(combo.GetLBText(0), CString(u"cpp"));
    EXPECT_EQ(combo.GetLBText(3), CString(u"vcxproj"));
    EXPECT_EQ(combo.GetLBText(4), CString());
    EXPECT_EQ(combo.SetCurSel(0), 0);
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(combo.GetWindowText(), CString(u"cpp"));
}

TEST_F(DialogTest, CommandsGoToTheDialogsMapThenItsBasesThenTheApplication)
{
    struct Case
    {
        UINT id;
        const char* dialogCall; // null: no dialog handler
        int appCommands;
    };
    // The table goes along the lookup order: derived map, derived before base for a shared id,
    // base map, application, and an id that finds no handler and is ignored without effect.
    const Case cases[] = {
        {ID_FW_SELECT, "select", 0},
        {kSharedCommand, "derived shared", 0},
        {kBaseCommand, "base command", 0},
        {kAppCommand, nullptr, 1},
        {0x8FFF, nullptr, 0}, // handled by nobody
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        m_dialog.calls.clear();
        theApp.appCommands = 0;
        SendMenuCommand(m_dialog, c.id);
        EXPECT_EQ(m_dialog.calls, c.dialogCall ? std::vector<std::string>{c.dialogCall}
                                               : std::vector<std::string>{});
        EXPECT_EQ(theApp.appCommands, c.appCommands);
    }
    // A control's notification is no command, even with a command's id.
    m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kAppCommand, EN_CHANGE),
                         reinterpret_cast<LPARAM>(Item(IDC_FW_EDIT)));
    // The high word holds EN_CHANGE, so the id must not be looked up as a command although the
    // application handles that very number.
    EXPECT_EQ(theApp.appCommands, 0);
}

TEST_F(DialogTest, DerivedMapTakesOkAndBaseHandlesCancel)
{
    ClickButton(m_dialog, IDOK);
    ::SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(IDOK, 1), 0); // Enter's accelerator
    EXPECT_EQ(m_dialog.okCommands, 2);
    // Still -1, the value before any end was requested: both forms of IDOK went to the derived
    // handler, whatever their notification code, and neither closed the dialog.
    EXPECT_EQ(m_dialog.GetEndResult(), -1);
    ClickButton(m_dialog, IDCANCEL);
    EXPECT_EQ(m_dialog.GetEndResult(), IDCANCEL);
}

TEST_F(DialogTest, WindowMessagesReachTheirHandlersWithDecodedParameters)
{
    EXPECT_EQ(m_dialog.SendMessage(WM_FW_PRIVATE, 40, 2), 42);
    EXPECT_EQ(m_dialog.SendMessage(WM_FW_BASE), 7);
    EXPECT_EQ(m_dialog.calls, std::vector<std::string>{"base message"});
    EXPECT_EQ(m_dialog.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(m_dialog.dragIcon));

    HMENU popup = ::GetSubMenu(::GetMenu(m_dialog.GetSafeHwnd()), 1);
    // The low word of lParam is the popup's position and the high word tells whether it is the
    // system menu. TRUE is passed for an ordinary popup just to see the flag arrive.
    m_dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(1, TRUE));
    EXPECT_EQ(m_dialog.popupSeen, popup);
    EXPECT_EQ(m_dialog.popupIndex, 1u);
    EXPECT_EQ(m_dialog.popupIsSystem, TRUE);

    // A hidden window gets no WM_PAINT, so it must be shown first. UpdateWindow then delivers the
    // message at once when part of the window is invalid, without a message loop.
    m_dialog.ShowWindow(SW_SHOW);
    m_dialog.Invalidate();
    m_dialog.UpdateWindow();
    EXPECT_GE(m_dialog.paints, 1);
    const int paints = m_dialog.paints;
    PumpMessages(); // the base painting validated the window: no further WM_PAINT
    EXPECT_EQ(m_dialog.paints, paints);

    m_dialog.paintWithDC = true;
    m_dialog.Invalidate();
    m_dialog.UpdateWindow();
    EXPECT_EQ(m_dialog.paints, paints + 1);
    EXPECT_TRUE(m_dialog.paintDCValid);
    EXPECT_FALSE(::GetUpdateRect(m_dialog.GetSafeHwnd(), nullptr, FALSE)); // EndPaint validated it
}

TEST_F(DialogTest, DefaultRunsTheOriginalProcessingOfTheCurrentMessage)
{
    // SetWindowText arrives as WM_SETTEXT, so OnSetText sees both texts, but only the first
    // reaches the original procedure and changes the title.
    m_dialog.SetWindowText(L"Passed on");
    EXPECT_EQ(m_dialog.GetWindowText(), CString(u"Passed on"));
    m_dialog.passSetText = false;
    m_dialog.SetWindowText(L"Swallowed");
    EXPECT_EQ(m_dialog.GetWindowText(), CString(u"Passed on"));
    EXPECT_EQ(m_dialog.setTexts, (std::vector<CString>{u"Passed on", u"Swallowed"}));

    // System commands: the About range is the handler's own; others get default processing,
    // and the default for Close is the dialog's Cancel.
    m_dialog.SendMessage(WM_SYSCOMMAND, 0x0010);
    m_dialog.SendMessage(WM_SYSCOMMAND, 0x001F);
    // Delivers a close that might have been posted, so the -1 below shows that neither command in
    // the About range led to one.
    PumpMessages();
    EXPECT_EQ(m_dialog.GetEndResult(), -1);
    m_dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    PumpMessages();
    EXPECT_EQ(m_dialog.sysCommands, (std::vector<UINT>{0x0010, 0x001F, SC_CLOSE}));
    EXPECT_EQ(m_dialog.GetEndResult(), IDCANCEL);
    EXPECT_EQ(m_dialog.Default(), 0); // outside a message there is nothing to process
}

TEST_F(DialogTest, AnExceptionStaysInsideTheWindowProcedureAndIsReported)
{
    // Answers message boxes while it is in scope and records them; a real box would wait for a
    // user and block the test.
    MessageBoxHook boxes(IDOK);
    EXPECT_EQ(m_dialog.SendMessage(WM_FW_THROW), 0);
    ASSERT_EQ(boxes.Count(), 1);
    // Find gives -1 when the text does not occur, so the exception's message must be part of the
    // text shown.
    EXPECT_NE(boxes[0].text.Find(CString(u"broken handler")), -1);
    EXPECT_EQ(boxes[0].icon, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(m_dialog.SendMessage(WM_FW_PRIVATE, 1, 1), 2); // the dialog goes on working
}

TEST_F(DialogTest, ExitClosesTheMainWindowLikeCancel)
{
    // Exit is sent to the dialog but acts on the application's main window, which therefore has to
    // be set first; TearDown clears it again.
    theApp.m_pMainWnd = &m_dialog;
    SendMenuCommand(m_dialog, ID_APP_EXIT);
    PumpMessages();
    EXPECT_EQ(m_dialog.GetEndResult(), IDCANCEL);
}

TEST_F(DialogTest, RecentCommandsOpenTheirEntryAndANullResultRemovesIt)
{
    CRecentFileList& list = *theApp.m_pRecentFileList;
    // New entries go to the front, so New becomes entry 0 and Old entry 1. The command
    // ID_FILE_MRU_FILE1 + 1 therefore opens Old.
    theApp.AddToRecentFileList(L"C:\\Work\\Old");
    theApp.AddToRecentFileList(L"C:\\Work\\New");

    SendMenuCommand(m_dialog, ID_FILE_MRU_FILE1 + 1);
    EXPECT_EQ(theApp.opened, std::vector<CString>{u"C:\\Work\\Old"});
    EXPECT_EQ(list[0], CString(u"C:\\Work\\New")); // opened: neither moved nor removed
    EXPECT_EQ(list[1], CString(u"C:\\Work\\Old"));

    // Index 3 is within the list's four places, but only two are filled, so the empty place must
    // not reach OpenDocumentFile.
    SendMenuCommand(m_dialog, ID_FILE_MRU_FILE1 + 3); // no such entry: nothing opens
    EXPECT_EQ(theApp.opened.size(), 1u);

    // From now on opening fails. The path is still passed to the application, then New is removed
    // and Old moves up to entry 0.
    theApp.openResult = nullptr;
    SendMenuCommand(m_dialog, ID_FILE_MRU_FILE1);
    ASSERT_EQ(theApp.opened.size(), 2u);
    EXPECT_EQ(theApp.opened.back(), CString(u"C:\\Work\\New"));
    EXPECT_EQ(list[0], CString(u"C:\\Work\\Old"));
    EXPECT_EQ(list.GetEntryCount(), 1);
}

TEST_F(DialogTest, HelpSaysThereIsNone)
{
    MessageBoxHook boxes(IDOK);
    SendMenuCommand(m_dialog, ID_HELP);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes[0].text, CString(u"No help is available for this program."));
    EXPECT_EQ(boxes[0].caption, CString(theApp.m_pszAppName));
}

// The File popup's items as text: ids and texts, "-" for separators, "(grey)" for greyed items.
std::vector<std::string> Items(HMENU popup)
{
    std::vector<std::string> items;
    CMenu* menu = CMenu::FromHandle(popup);
    for (int i = 0; i < menu->GetMenuItemCount(); ++i)
    {
        const UINT id = menu->GetMenuItemID(i);
        // A separator has no command, and its id reads as zero.
        if (id == 0)
        {
            items.push_back("-");
            continue;
        }
        std::string item =
            std::to_string(id) + " " + menu->GetMenuString(i, MF_BYPOSITION).ToUtf8();
        if (menu->GetMenuState(i, MF_BYPOSITION) & MF_GRAYED)
        {
            item += " (grey)";
        }
        items.push_back(item);
    }
    return items;
}

TEST_F(DialogTest, OpeningTheFileMenuListsTheRecentEntriesInPlaceOfThePlaceholder)
{
    m_dialog.updateMenus = true;
    HMENU file = ::GetSubMenu(::GetMenu(m_dialog.GetSafeHwnd()), 0);
    // Sends what the system sends just before it shows the popup; the upkeep runs inside this
    // call, so the items can be read straight afterwards.
    const auto open = [&] {
        m_dialog.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file),
                             MAKELPARAM(0, FALSE));
    };
    const std::vector<std::string> empty = {"32771 Select Path", "-", "57616 Recent File (grey)",
                                            "-", "57665 Exit"};
    open();
    EXPECT_EQ(Items(file), empty);

    theApp.AddToRecentFileList(L"C:\\Work\\R&D");
    theApp.AddToRecentFileList(L"C:\\Work\\Demo");
    // The newest entry comes first and takes the placeholder's id, the next one the id after it.
    // An ampersand in a path is doubled, as a single one would mark an access key: R&D becomes
    // R&&D.
    const std::vector<std::string> two = {"32771 Select Path",       "-", "57616 &1 C:\\Work\\Demo",
                                          "57617 &2 C:\\Work\\R&&D", "-", "57665 Exit"};
    open();
    EXPECT_EQ(Items(file), two);
    open(); // again: the same items, not twice
    EXPECT_EQ(Items(file), two);

    // Entries gone: the placeholder comes back.
    theApp.m_pRecentFileList->Remove(0);
    // The first removal moved the other entry to the front, so index 0 is right again and the list
    // is now empty.
    theApp.m_pRecentFileList->Remove(0);
    open();
    EXPECT_EQ(Items(file), empty);
}

TEST(ModalDialog, EndsWithThePostedCommand)
{
    struct Case
    {
        UINT message;
        WPARAM wParam;
        INT_PTR result;
        int okCalls;
    };
    // Closing the window counts as Cancel. OnOK must run once for IDOK and not at all for the
    // other two.
    const Case cases[] = {
        {WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), IDOK, 1},
        {WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), IDCANCEL, 0},
        {WM_CLOSE, 0, IDCANCEL, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        PlainDialog dialog;
        dialog.postMessage = c.message;
        dialog.postWParam = c.wParam;
        // DoModal returns only after the chain has run: OnInitDialog posts WM_FW_RUNNING,
        // OnRunning posts the case's message, and that message ends the dialog.
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.okCalls, c.okCalls);
        EXPECT_EQ(dialog.focusAtRun, IDOK); // the first tab stop
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    }
}

TEST(ModalDialog, ExitEndsTheMainDialog)
{
    PlainDialog dialog;
    theApp.m_pMainWnd = &dialog;
    dialog.postMessage = WM_COMMAND;
    dialog.postWParam = MAKEWPARAM(ID_APP_EXIT, 0);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.ownerAtInit, nullptr); // the main window itself has no owner
    // There is no fixture here to clear the pointer, and the dialog is a local that is about to go
    // away.
    theApp.m_pMainWnd = nullptr;
}

TEST(ModalDialog, WithoutParentTheMainWindowOwnsItAndIsDisabledMeanwhile)
{
    PlainDialog main;
    // Modeless and with postMessage left at zero, so this window stays open while the second
    // dialog runs its modal loop.
    ASSERT_TRUE(main.Create());
    main.ShowWindow(SW_SHOW);
    ::SetActiveWindow(main.GetSafeHwnd());
    // The second dialog is given no parent, so this pointer is what makes the first one its owner.
    theApp.m_pMainWnd = &main;
    PlainDialog box;
    box.postMessage = WM_COMMAND;
    box.postWParam = MAKEWPARAM(IDOK, BN_CLICKED);
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(box.ownerAtInit, main.GetSafeHwnd());
    EXPECT_FALSE(box.mainEnabledAtInit);
    // The owner must be enabled again before the modal window goes away; otherwise the system
    // could activate some other window, which the next check would show.
    EXPECT_TRUE(main.IsWindowEnabled());
    EXPECT_EQ(::GetActiveWindow(), main.GetSafeHwnd()); // the owner is active again
    theApp.m_pMainWnd = nullptr;
}

TEST(ModalDialog, AMissingTemplateGivesMinusOne)
{
    PlainDialog dialog(IDD_FW_MISSING);
    // No window is created, so OnInitDialog does not run and nothing is posted. The -1 stays apart
    // from IDOK and IDCANCEL, which are positive.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

} // namespace
