// BrowserClient's context menu, tooltips, status text and edit commands on the synthetic engine
// (cef-standin/src/engine/SyntheticEngine.h: the right half of the view is a link with a title,
// the lower left a text field).
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BrowserClient.h"
#include "BrowserClientFixture.h"

namespace tavrel {
namespace {

using namespace clienttest;

constexpr char kLinkUrl[] = "https://synthetic.test/link";

// Records tooltips, status texts, menus and withdrawals; takes menus when `takesMenus`.
class MouseEvents : public RecordingEvents {
 public:
  void onTooltip(const CefString& text) override { mouse.push_back("tooltip " + text.ToString()); }
  void onStatusMessage(const CefString& value) override {
    mouse.push_back("status " + value.ToString());
  }
  bool onContextMenu(uint64_t questionId, const ContextMenu& menu) override {
    menus.push_back({questionId, menu});
    return takesMenus;
  }
  void onQuestionWithdrawn(uint64_t id) override { withdrawn.push_back(id); }
  bool onFileDialog(uint64_t questionId, cef_file_dialog_mode_t, const CefString&,
                    const CefString&, const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>&, const std::vector<CefString>&) override {
    choosers.push_back(questionId);
    accepts = acceptFilters;
    return true;
  }

  bool takesMenus = true;
  std::vector<uint64_t> choosers;
  std::vector<CefString> accepts;
  std::vector<std::string> mouse;
  std::vector<std::pair<uint64_t, ContextMenu>> menus;
  std::vector<uint64_t> withdrawn;
};

class BrowserClientMenuTest : public BrowserClientTest {
 protected:
  void open(const std::string& url) {
    render = new RecordingRenderHandler();
    events = std::make_shared<MouseEvents>();
    client = new BrowserClient(render, events);
    ASSERT_TRUE(createBrowser(client, url));
    ASSERT_TRUE(pumpUntil([&] { return client->isReady() && render->paints > 0; }));
  }
  void rightClick(int x, int y) {
    client->sendMouseClickEvent(x, y, MBT_RIGHT, false, 1, 0);
    client->sendMouseClickEvent(x, y, MBT_RIGHT, true, 1, 0);
  }
  // Types `text` into the field (the view needs the focus for typing).
  void type(const std::u16string& text) {
    client->setFocus(true);
    for (char16_t c : text) {
      CefKeyEvent event;
      event.type = KEYEVENT_CHAR;
      event.windows_key_code = c;
      event.character = c;
      client->sendKeyEvent(event);
    }
  }
  // Right-clicks at (x, y), waits for the menu and answers it with `command`.
  // What came before (an earlier command's effect) has run first.
  void runFromMenu(int x, int y, int command) {
    settle();
    const size_t before = events->menus.size();
    rightClick(x, y);
    ASSERT_TRUE(pumpUntil([&] { return events->menus.size() > before; }));
    QuestionAnswer answer;
    answer.accept = true;
    answer.number = command;
    EXPECT_EQ(client->questions().answer(events->menus.back().first, answer),
              AnswerOutcome::kAnswered);
  }
  uint32_t textLength() const { return render->slot(kSlotTextLength); }
  // Lets what is queued run: a few moves, each waited for until its frame came.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      const int paints = render->paints;
      client->sendMouseMoveEvent(1, 1, false);
      ASSERT_TRUE(pumpUntil([&] { return render->paints > paints; }));
    }
  }

  CefRefPtr<RecordingRenderHandler> render;
  std::shared_ptr<MouseEvents> events;
  CefRefPtr<BrowserClient> client;
};

std::vector<int> commandIds(const ContextMenu& menu) {
  std::vector<int> ids;
  for (const ContextMenuItem& item : menu.items)
    ids.push_back(item.commandId);
  return ids;
}

TEST_F(BrowserClientMenuTest, TooltipAndStatusFollowTheLinkUnderTheMouse) {
  open("about:blank");
  client->sendMouseMoveEvent(30, 5, false);
  client->sendMouseMoveEvent(31, 5, false);  // same link: nothing new
  client->sendMouseMoveEvent(5, 5, false);
  client->sendMouseMoveEvent(30, 5, false);
  client->sendMouseMoveEvent(30, 5, true);
  ASSERT_TRUE(pumpUntil([&] { return events->mouse.size() >= 8; }));
  EXPECT_EQ(events->mouse,
            (std::vector<std::string>{"tooltip Synthetic link", std::string("status ") + kLinkUrl,
                                      "tooltip ", "status ", "tooltip Synthetic link",
                                      std::string("status ") + kLinkUrl, "tooltip ", "status "}));
}

TEST_F(BrowserClientMenuTest, MenuOverALinkOffersItsAddressAndTheNavigationItems) {
  open("about:blank");
  rightClick(30, 5);
  ASSERT_TRUE(pumpUntil([&] { return !events->menus.empty(); }));
  const ContextMenu& menu = events->menus[0].second;
  EXPECT_EQ(menu.x, 30);
  EXPECT_EQ(menu.y, 5);
  EXPECT_EQ(menu.linkUrl.ToString(), kLinkUrl);
  EXPECT_EQ(menu.pageUrl.ToString(), "about:blank");
  EXPECT_EQ(menu.typeFlags, static_cast<uint32_t>(CM_TYPEFLAG_PAGE | CM_TYPEFLAG_LINK));
  EXPECT_FALSE(menu.editable);
  EXPECT_EQ(commandIds(menu),
            (std::vector<int>{50104, -1, MENU_ID_BACK, MENU_ID_FORWARD, MENU_ID_RELOAD}));
  EXPECT_EQ(menu.items[0].label.ToString(), "Copy link address");  // accelerator marks removed
  EXPECT_EQ(menu.items[2].label.ToString(), "Back");
  EXPECT_FALSE(menu.items[2].enabled);  // no history yet
  EXPECT_TRUE(menu.items[4].enabled);

  // "Copy link address", then Paste from the field's menu: the field holds the link's URL.
  QuestionAnswer copyLink;
  copyLink.accept = true;
  copyLink.number = 50104;
  EXPECT_EQ(client->questions().answer(events->menus[0].first, copyLink), AnswerOutcome::kAnswered);
  runFromMenu(5, 25, MENU_ID_PASTE);
  ASSERT_TRUE(pumpUntil([&] { return textLength() == encoded(sizeof(kLinkUrl) - 1); }));
}

TEST_F(BrowserClientMenuTest, EditItemsFollowTheFieldAndCopyThenPasteCopiesTheSelection) {
  open("about:blank");
  type(u"abc");
  rightClick(5, 25);
  ASSERT_TRUE(pumpUntil([&] { return events->menus.size() == 1; }));
  const ContextMenu& field = events->menus[0].second;
  EXPECT_TRUE(field.editable);
  EXPECT_EQ(commandIds(field),
            (std::vector<int>{MENU_ID_UNDO, MENU_ID_REDO, -1, MENU_ID_CUT, MENU_ID_COPY,
                              MENU_ID_PASTE, MENU_ID_DELETE, -1, MENU_ID_SELECT_ALL}));
  EXPECT_EQ(field.editFlags,
            static_cast<uint32_t>(CM_EDITFLAG_CAN_UNDO | CM_EDITFLAG_CAN_SELECT_ALL));
  EXPECT_FALSE(field.offers(MENU_ID_COPY));  // nothing selected
  QuestionAnswer cancel;
  EXPECT_EQ(client->questions().answer(events->menus[0].first, cancel), AnswerOutcome::kAnswered);

  runFromMenu(5, 25, MENU_ID_SELECT_ALL);
  runFromMenu(5, 25, MENU_ID_COPY);
  EXPECT_EQ(events->menus.back().second.selectionText.ToString(), "abc");
  // A left click ends the selection; Paste then appends the copied text.
  settle();
  client->sendMouseClickEvent(5, 25, false, 1);
  client->sendMouseClickEvent(5, 25, true, 1);
  runFromMenu(5, 25, MENU_ID_PASTE);
  ASSERT_TRUE(pumpUntil([&] { return textLength() == encoded(6); }));
  // The browser's own edit commands do the same as the menu's.
  client->editCommand(EditCommand::kUndo);
  ASSERT_TRUE(pumpUntil([&] { return textLength() == encoded(3); }));
  client->editCommand(EditCommand::kRedo);
  ASSERT_TRUE(pumpUntil([&] { return textLength() == encoded(6); }));
}

TEST_F(BrowserClientMenuTest, CommandsNotOfferedCancelAndUnansweredMenusGoWithTheBrowser) {
  open("about:blank");
  type(u"xy");
  // Paste is not an enabled item (the clipboard is empty): the answer cancels, with a WARNING.
  runFromMenu(5, 25, MENU_ID_PASTE);
  runFromMenu(5, 25, 12345);
  settle();
  EXPECT_EQ(textLength(), encoded(2));

  // A sink that takes no menus: the question is dropped without a withdrawal event.
  events->takesMenus = false;
  rightClick(5, 5);
  ASSERT_TRUE(pumpUntil([&] { return events->menus.size() == 3; }));
  EXPECT_FALSE(client->questions().isOpen(events->menus.back().first));
  EXPECT_TRUE(events->withdrawn.empty());

  // A menu still open when the browser closes is withdrawn and told to the sink.
  events->takesMenus = true;
  rightClick(5, 5);
  ASSERT_TRUE(pumpUntil([&] { return events->menus.size() == 4; }));
  const uint64_t open = events->menus.back().first;
  client->closeBrowser();
  ASSERT_TRUE(pumpUntil([&] { return !events->withdrawn.empty(); }));
  EXPECT_EQ(events->withdrawn, std::vector<uint64_t>{open});
  QuestionAnswer late;
  late.accept = true;
  late.number = MENU_ID_RELOAD;
  EXPECT_EQ(client->questions().answer(open, late), AnswerOutcome::kLate);
}

TEST_F(BrowserClientMenuTest, PageThatCancelsItsContextMenuAsksNothing) {
  open("https://example.test/?nocontextmenu");
  rightClick(30, 5);
  settle();
  EXPECT_TRUE(events->menus.empty());
}

// A menu and a file chooser the page asked for go with it when it navigates, told to the sink as
// withdrawn; a late answer is late. The chooser's accept list reaches the sink capped and marked.
TEST_F(BrowserClientMenuTest, NavigationWithdrawsOpenMenusAndFileChoosers) {
  open("about:blank");
  rightClick(5, 5);
  ASSERT_TRUE(pumpUntil([&] { return events->menus.size() == 1; }));
  std::string accept;
  for (int i = 0; i < 100; ++i)
    accept += (i ? "," : "") + std::string(1024, 'a');
  client->executeJavaScript("tavrel-synthetic:file-chooser?mode=0&accept=" + accept, "", 0);
  ASSERT_TRUE(pumpUntil([&] { return events->choosers.size() == 1; }));
  ASSERT_EQ(events->accepts.size(), 65u);
  EXPECT_EQ(events->accepts.back().ToString(), "... (cut, 102400 bytes)");

  client->loadURL("https://example.test/elsewhere");
  ASSERT_TRUE(pumpUntil([&] { return events->withdrawn.size() == 2; }));
  EXPECT_EQ(events->withdrawn,
            (std::vector<uint64_t>{events->menus[0].first, events->choosers[0]}));
  QuestionAnswer late;
  late.accept = true;
  EXPECT_EQ(client->questions().answer(events->choosers[0], late), AnswerOutcome::kLate);
}

}  // namespace
}  // namespace tavrel
