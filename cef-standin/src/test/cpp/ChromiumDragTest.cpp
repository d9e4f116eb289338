// Drags on the chromium engine, through CefBrowserHost's DragTarget*/DragSource* calls and the
// render handler's StartDragging/UpdateDragCursor: a dropped file is read by the page byte for
// byte, text and links arrive, the page's answer shows as the drag operation, and a drag the page
// starts is reported and ends (declined or run) with the page still usable.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChromiumEngineFixture.h"
#include "include/cef_display_handler.h"
#include "include/cef_drag_data.h"

namespace {

using namespace chromiumtest;

// A drop zone at 0,0 150x150 that takes copies and writes what it got into the title ("file
// <name> <size> <hex>", "text <text>", "uri <uri-list>"); a draggable text at 200,0 100x50 whose
// dragend writes "dragend <dropEffect>"; a button at 200,100 100x50 that writes "clicked".
const char kDragPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><style>
body{margin:0;background:#fff;height:240px}
#zone{position:absolute;left:0;top:0;width:150px;height:150px;background:#ff0000}
#src{position:absolute;left:200px;top:0;width:100px;height:50px;background:#00f}
#b{position:absolute;left:200px;top:100px;width:100px;height:50px}
</style></head><body><div id=zone></div><div id=src draggable=true>words</div>
<button id=b onclick="document.title='clicked'">b</button>
<script>
const zone = document.getElementById('zone');
zone.addEventListener('dragenter', (e) => e.preventDefault());
zone.addEventListener('dragover', (e) => { e.preventDefault(); e.dataTransfer.dropEffect = 'copy'; });
zone.addEventListener('drop', (e) => {
  e.preventDefault();
  const t = e.dataTransfer;
  if (t.files.length) {
    const f = t.files[0];
    const r = new FileReader();
    r.onload = () => {
      const hex = [...new Uint8Array(r.result)].map((b) => b.toString(16).padStart(2, '0')).join('');
      document.title = 'file ' + f.name + ' ' + f.size + ' ' + hex;
    };
    r.readAsArrayBuffer(f);
  } else if (t.getData('text/uri-list')) {
    document.title = 'uri ' + t.getData('text/uri-list');
  } else {
    document.title = 'text ' + t.getData('text/plain');
  }
});
const src = document.getElementById('src');
src.addEventListener('dragstart', (e) => {
  e.dataTransfer.setData('text/plain', 'dragged words');
  e.dataTransfer.effectAllowed = 'copy';
});
src.addEventListener('dragend', (e) => { document.title = 'dragend ' + e.dataTransfer.dropEffect; });
</script></body></html>)";

// Records titles and the drag callbacks; StartDragging answers `runDrags`. UI thread only.
class DragClient : public RecordingClient, public CefDisplayHandler {
 public:
  bool runDrags = false;
  std::vector<std::string> titles;
  std::vector<std::string> drags;  // "<text>|<link>|<ops>"
  std::vector<int> cursors;

  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  void OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) override {
    titles.push_back(title.ToString());
  }
  bool StartDragging(CefRefPtr<CefBrowser>,
                     CefRefPtr<CefDragData> data,
                     DragOperationsMask allowed_ops,
                     int,
                     int) override {
    drags.push_back(data->GetFragmentText().ToString() + "|" + data->GetLinkURL().ToString() +
                    "|" + std::to_string(allowed_ops));
    return runDrags;
  }
  void UpdateDragCursor(CefRefPtr<CefBrowser>, DragOperation operation) override {
    cursors.push_back(static_cast<int>(operation));
  }
  std::string title() const { return titles.empty() ? std::string() : titles.back(); }
};

class ChromiumDragTest : public ChromiumEngineTest {
 protected:
  void SetUp() override {
    ChromiumEngineTest::SetUp();
    if (IsSkipped())
      return;
    client = new DragClient();
    CefWindowInfo info;
    info.SetAsWindowless(kNullWindowHandle);
    CefBrowserSettings settings;
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), writePage("drag.html", kDragPage),
                                              settings, nullptr, nullptr));
    ASSERT_TRUE(pumpUntil([&] { return client->sawPrefix("end:") && client->shows(50, 50, kRed); }));
    host = client->browser->GetHost();
  }

  static CefMouseEvent at(int x, int y, uint32_t modifiers = 0) {
    CefMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifiers = modifiers;
    return event;
  }

  // Drops `data` on the zone, as a person would: enter outside it, move in, drop.
  void dropOnZone(CefRefPtr<CefDragData> data) {
    host->DragTargetDragEnter(data, at(160, 200), DRAG_OPERATION_COPY);
    host->DragTargetDragOver(at(50, 50), DRAG_OPERATION_COPY);
    host->DragTargetDrop(at(50, 50));
  }

  bool titleBecomes(const std::string& expected) {
    return pumpUntil([&] { return client->title() == expected; });
  }

  // Presses on the draggable text and moves away with the button held.
  void dragTheText() {
    const uint32_t left = EVENTFLAG_LEFT_MOUSE_BUTTON;
    host->SendMouseMoveEvent(at(250, 25), false);
    host->SendMouseClickEvent(at(250, 25, left), MBT_LEFT, false, 1);
    host->SendMouseMoveEvent(at(255, 30, left), false);
    host->SendMouseMoveEvent(at(270, 60, left), false);
    host->SendMouseMoveEvent(at(290, 90, left), false);
  }

  CefRefPtr<DragClient> client;
  CefRefPtr<CefBrowserHost> host;
};

TEST_F(ChromiumDragTest, DropsReachThePageAndItsAnswerIsTheOperation) {
  // Every byte value, so the page's FileReader shows the file arrived untouched.
  const fs::path file = extraction / "all bytes.bin";
  std::string bytes;
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(static_cast<char>(255 - i));
    char digits[3];
    std::snprintf(digits, sizeof(digits), "%02x", 255 - i);
    hex += digits;
  }
  std::ofstream(file, std::ios::binary) << bytes;

  CefRefPtr<CefDragData> files = CefDragData::Create();
  files->AddFile(file.string(), CefString());
  dropOnZone(files);
  EXPECT_TRUE(titleBecomes("file all bytes.bin 256 " + hex)) << client->title();
  // Outside the zone nothing takes the drop; inside it a copy.
  ASSERT_FALSE(client->cursors.empty());
  EXPECT_EQ(client->cursors.front(), 0);
  EXPECT_EQ(client->cursors.back(), 1);

  CefRefPtr<CefDragData> text = CefDragData::Create();
  text->SetFragmentText("some dropped text");
  dropOnZone(text);
  EXPECT_TRUE(titleBecomes("text some dropped text")) << client->title();

  CefRefPtr<CefDragData> link = CefDragData::Create();
  link->SetLinkURL("https://example.test/dropped?a=1");
  dropOnZone(link);
  EXPECT_TRUE(titleBecomes("uri https://example.test/dropped?a=1")) << client->title();

  // A drag that leaves drops nothing.
  client->cursors.clear();
  host->DragTargetDragEnter(text, at(50, 50), DRAG_OPERATION_COPY);
  host->DragTargetDragLeave();
  host->DragTargetDrop(at(50, 50));
  pumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(client->title(), "uri https://example.test/dropped?a=1");
}

TEST_F(ChromiumDragTest, ThePagesDragIsReportedAndEndsDeclinedOrRun) {
  // Declined: the page hears its drag ended with nothing dropped, and takes clicks again.
  dragTheText();
  ASSERT_TRUE(pumpUntil([&] { return !client->drags.empty(); }));
  EXPECT_EQ(client->drags.front(), "dragged words||1");
  EXPECT_TRUE(titleBecomes("dragend none")) << client->title();
  host->SendMouseClickEvent(at(290, 90), MBT_LEFT, true, 1);
  host->SendMouseClickEvent(at(250, 125), MBT_LEFT, false, 1);
  host->SendMouseClickEvent(at(250, 125), MBT_LEFT, true, 1);
  EXPECT_TRUE(titleBecomes("clicked")) << client->title();

  // Run and dropped back on the page's own zone: the zone gets the text, the source a copy.
  client->runDrags = true;
  dragTheText();
  ASSERT_TRUE(pumpUntil([&] { return client->drags.size() == 2; }));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(client->title(), "clicked");  // still running
  CefRefPtr<CefDragData> dragged = CefDragData::Create();
  dragged->SetFragmentText("dragged words");
  dropOnZone(dragged);
  host->DragSourceEndedAt(50, 50, DRAG_OPERATION_COPY);
  host->DragSourceSystemDragEnded();
  EXPECT_TRUE(titleBecomes("dragend copy")) << client->title();
  EXPECT_NE(std::find(client->titles.begin(), client->titles.end(), "text dragged words"),
            client->titles.end());

  // Run and cancelled by the host.
  dragTheText();
  ASSERT_TRUE(pumpUntil([&] { return client->drags.size() == 3; }));
  host->DragSourceSystemDragEnded();
  EXPECT_TRUE(titleBecomes("dragend none")) << client->title();
}

}  // namespace
