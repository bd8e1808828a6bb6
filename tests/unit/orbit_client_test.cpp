// The client's browser list, router lifetime, page events, hooks and policy.
#include "client/orbit_client.h"

#include <gtest/gtest.h>

#include "bridge/bridge_router.h"
#include "fakes.h"
#include "native/browser_operations.h"

namespace {

class TestClient : public OrbitClient {
 public:
  TestClient(const BridgeCommandTable& commands,
             PageEventSink* page_events,
             Browsers& browsers)
      : OrbitClient(commands, page_events), browsers_(browsers) {}

  int first_created = 0;
  int last_closed = 0;
  bool router_present_at_last_closed = true;

 protected:
  void OnFirstBrowserCreated(const std::shared_ptr<engine::Browser>& browser) override {
    ++first_created;
    FakeCallLog().push_back("Client.OnFirstBrowserCreated");
    browsers_.set_main_browser(browser, this);
  }
  void OnLastBrowserClosed() override {
    ++last_closed;
    router_present_at_last_closed = router() != nullptr;
    FakeCallLog().push_back("Client.OnLastBrowserClosed");
  }

 private:
  Browsers& browsers_;
};

class OrbitClientTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFakes();
    client_ = std::make_shared<TestClient>(table_, &page_events_, browsers_);
  }
  void TearDown() override {
    // Browsers hold the client and the client holds them: close what is open.
    while (!client_->GetBrowserList().empty())
      client_->OnBeforeClose(client_->GetBrowserList().front());
    browsers_.set_main_browser(nullptr);
  }

  std::shared_ptr<FakeBrowser> NewBrowser(const std::string& name = "") {
    auto browser = std::make_shared<FakeBrowser>();
    browser->main_frame()->set_name(name);
    browser->set_client(client_);
    return browser;
  }

  // Scripts run in the main page, i.e. the page events it received.
  static std::vector<std::string> EventsIn(const std::shared_ptr<FakeBrowser>& browser) {
    std::vector<std::string> codes;
    for (const auto& script : browser->main_frame()->scripts())
      codes.push_back(script.code);
    return codes;
  }

  BridgeCommandTable table_;
  Browsers browsers_;
  // As in the program: page events go to the main browser's main frame.
  MainPageEventSink page_events_{browsers_};
  std::shared_ptr<TestClient> client_;
};

TEST_F(OrbitClientTest, HandlerGettersReturnTheClientItself) {
  EXPECT_EQ(client_->GetLifeSpanHandler().get(),
            static_cast<engine::LifeSpanHandler*>(client_.get()));
  EXPECT_EQ(client_->GetDisplayHandler().get(),
            static_cast<engine::DisplayHandler*>(client_.get()));
  EXPECT_EQ(client_->GetRequestHandler().get(),
            static_cast<engine::RequestHandler*>(client_.get()));
  EXPECT_NE(client_->GetContextMenuHandler(), nullptr);
  EXPECT_NE(client_->GetDownloadHandler(), nullptr);
  EXPECT_NE(client_->GetDragHandler(), nullptr);
  EXPECT_NE(client_->GetJSDialogHandler(), nullptr);
  EXPECT_NE(client_->GetKeyboardHandler(), nullptr);
  EXPECT_NE(client_->GetLoadHandler(), nullptr);
}

TEST_F(OrbitClientTest, FirstBrowserCreatesRouterAndCallsHookOnce) {
  EXPECT_EQ(client_->router(), nullptr);
  auto main = NewBrowser();
  client_->OnAfterCreated(main);
  EXPECT_NE(client_->router(), nullptr);
  EXPECT_EQ(client_->first_created, 1);
  EXPECT_EQ(main->focus_event_calls(), std::vector<bool>{true});

  auto popup = NewBrowser("popup");
  const auto router = client_->router();
  client_->OnAfterCreated(popup);
  EXPECT_EQ(client_->first_created, 1);
  EXPECT_EQ(client_->router(), router);
  EXPECT_EQ(popup->focus_event_calls(), std::vector<bool>{true});
  ASSERT_EQ(client_->GetBrowserList().size(), 2u);
  EXPECT_EQ(client_->GetBrowserList()[0], main);
  EXPECT_EQ(client_->GetBrowserList()[1], popup);
}

TEST_F(OrbitClientTest, ClosingPopupSendsItsNameAndFocusesTheRemainingBrowser) {
  auto main = NewBrowser();
  auto popup = NewBrowser("chat");
  client_->OnAfterCreated(main);
  client_->OnAfterCreated(popup);

  client_->OnBeforeClose(popup);

  ASSERT_EQ(client_->GetBrowserList().size(), 1u);
  EXPECT_EQ(client_->GetBrowserList()[0], main);
  EXPECT_EQ(EventsIn(main).back(),
            "window.cefMessage && window.cefMessage('OrbitBrowserWillClose', "
            "{\"name\":\"chat\"})");
  EXPECT_TRUE(EventsIn(popup).empty());  // events always go to the main page
  EXPECT_EQ(main->set_focus_calls(), std::vector<bool>{true});
  EXPECT_EQ(client_->last_closed, 0);
}

TEST_F(OrbitClientTest, ClosingOneOfThreeBrowsersChangesNoFocus) {
  auto main = NewBrowser();
  auto first = NewBrowser("a");
  auto second = NewBrowser("b");
  for (const auto& browser : {main, first, second})
    client_->OnAfterCreated(browser);

  client_->OnBeforeClose(first);

  EXPECT_EQ(client_->GetBrowserList().size(), 2u);
  EXPECT_TRUE(main->set_focus_calls().empty());
  EXPECT_TRUE(second->set_focus_calls().empty());
}

TEST_F(OrbitClientTest, ClosingLastBrowserSendsEventThenReleasesRouterThenCallsHook) {
  auto main = NewBrowser("");
  client_->OnAfterCreated(main);
  FakeCallLog().clear();

  client_->OnBeforeClose(main);

  EXPECT_EQ(client_->router(), nullptr);
  EXPECT_FALSE(client_->router_present_at_last_closed);
  ASSERT_EQ(FakeCallLog().size(), 2u);
  EXPECT_EQ(FakeCallLog()[0],
            "Frame.ExecuteJavaScript:window.cefMessage && "
            "window.cefMessage('OrbitBrowserWillClose', {\"name\":\"\"})");
  EXPECT_EQ(FakeCallLog()[1], "Client.OnLastBrowserClosed");
  EXPECT_TRUE(client_->GetBrowserList().empty());
}

TEST_F(OrbitClientTest, BrowserAfterAllClosedStartsANewCycle) {
  auto main = NewBrowser();
  client_->OnAfterCreated(main);
  client_->OnBeforeClose(main);
  browsers_.set_main_browser(nullptr);

  auto next = NewBrowser();
  client_->OnAfterCreated(next);
  EXPECT_NE(client_->router(), nullptr);
  EXPECT_EQ(client_->first_created, 2);
}

TEST_F(OrbitClientTest, ClosingUnknownBrowserStillSendsEventAndKeepsList) {
  auto main = NewBrowser();
  auto popup = NewBrowser("p");
  client_->OnAfterCreated(main);
  client_->OnAfterCreated(popup);
  auto stranger = NewBrowser("stranger");

  client_->OnBeforeClose(stranger);

  EXPECT_EQ(client_->GetBrowserList().size(), 2u);
  EXPECT_EQ(EventsIn(main).back(),
            "window.cefMessage && window.cefMessage('OrbitBrowserWillClose', "
            "{\"name\":\"stranger\"})");
  EXPECT_EQ(client_->last_closed, 0);
}

TEST_F(OrbitClientTest, AddressChangeOfAnyFrameReachesTheMainPageEscaped) {
  auto main = NewBrowser();
  auto popup = NewBrowser("p");
  client_->OnAfterCreated(main);
  client_->OnAfterCreated(popup);
  auto sub_frame = std::make_shared<FakeFrame>("app://lumio/sub.html", false);

  client_->OnAddressChange(popup, sub_frame, "app://lumio/a\"b\\c'd.html");

  EXPECT_EQ(EventsIn(main).back(),
            "window.cefMessage && window.cefMessage('OrbitBrowserOnAddressChange', "
            "{\"url\":\"app://lumio/a\\\"b\\\\c'd.html\"})");
}

// -- request, download, context-menu and drag policy --

TEST_F(OrbitClientTest, ErrorReportingRequestsOverHttpsNameTheirFrame) {
  auto browser = NewBrowser();
  auto sub_frame = std::make_shared<FakeFrame>("app://lumio/sub.html?x=1", false);
  for (const std::string url : {
           "https://sentry.io/api/1/store/",
           "https://o1.ingest.sentry.io/api/2/envelope/",
           "https://errors.example.com/report?via=sentry",
           "https://errors.example.com/#sentry",
           "https://user:sentry@errors.example.com/",
       }) {
    FakeRequest request(url, {{"Accept", "*/*"}});
    EXPECT_EQ(client_->OnBeforeResourceLoad(browser, sub_frame, request),
              engine::ReturnValue::kContinue);
    EXPECT_EQ(
        request.headers(),
        (engine::HeaderMap{{"Accept", "*/*"}, {"Referer", "app://lumio/sub.html?x=1"}}))
        << url;
  }
}

TEST_F(OrbitClientTest, OtherRequestsAreLeftAlone) {
  auto browser = NewBrowser();
  for (const std::string url : {
           "http://sentry.io/api/1/store/",
           "https://Sentry.io/api/1/store/",
           "https://errors.example.com/SENTRY",
           "app://lumio/sentry.js",
           "wss://sentry.io/",
           "https://errors.example.com/sent%72y",
           "",
       }) {
    FakeRequest request(url, {{"Accept", "*/*"}});
    EXPECT_EQ(client_->OnBeforeResourceLoad(browser, browser->main_frame(), request),
              engine::ReturnValue::kContinue);
    EXPECT_EQ(request.set_header_map_calls(), 0) << url;
    EXPECT_EQ(request.headers(), (engine::HeaderMap{{"Accept", "*/*"}})) << url;
  }
}

TEST_F(OrbitClientTest, RefererAlreadyThereIsKeptOnlyUnderItsExactName) {
  auto browser = NewBrowser();
  FakeRequest kept("https://sentry.io/api/1/store/",
                   {{"Referer", "https://page.example/"}, {"Accept", "*/*"}});
  client_->OnBeforeResourceLoad(browser, browser->main_frame(), kept);
  EXPECT_EQ(kept.set_header_map_calls(), 0);
  EXPECT_EQ(kept.headers(),
            (engine::HeaderMap{{"Referer", "https://page.example/"}, {"Accept", "*/*"}}));

  FakeRequest other_case("https://sentry.io/api/1/store/",
                         {{"referer", "https://page.example/"}});
  client_->OnBeforeResourceLoad(browser, browser->main_frame(), other_case);
  EXPECT_EQ(other_case.headers(),
            (engine::HeaderMap{{"referer", "https://page.example/"},
                               {"Referer", "app://lumio/index.html"}}));
}

TEST_F(OrbitClientTest, EveryDownloadAsksForItsPlaceInTheSaveDialog) {
  auto browser = NewBrowser();
  auto callback = std::make_shared<FakeDownloadCallback>();
  client_->OnBeforeDownload(browser, FakeDownloadItem(), "report.pdf", callback);
  ASSERT_EQ(callback->calls().size(), 1u);
  EXPECT_EQ(callback->calls()[0].download_path, "");
  EXPECT_TRUE(callback->calls()[0].show_dialog);
}

TEST_F(OrbitClientTest, ContextMenuOnlyOverEditableFieldsAndSelections) {
  auto browser = NewBrowser();
  struct Case {
    bool editable;
    std::string selection;
    size_t items_left;
  };
  for (const Case& c : {Case{true, "", 3}, Case{false, "word", 3}, Case{true, "word", 3},
                        Case{false, " ", 3}, Case{false, "", 0}}) {
    FakeMenuModel model(3);
    client_->OnBeforeContextMenu(browser, browser->main_frame(),
                                 FakeContextMenuParams(c.editable, c.selection), model);
    EXPECT_EQ(model.GetCount(), c.items_left)
        << "editable " << c.editable << ", selection '" << c.selection << "'";
  }
}

TEST_F(OrbitClientTest, OnlyTheOldestOpenBrowserAcceptsDrags) {
  const FakeDragData drag;
  const auto mask = engine::kDragOperationCopy | engine::kDragOperationMove;
  auto main = NewBrowser();
  EXPECT_TRUE(client_->OnDragEnter(main, drag, mask));  // no browser open yet

  auto popup = NewBrowser("popup");
  client_->OnAfterCreated(main);
  client_->OnAfterCreated(popup);
  EXPECT_FALSE(client_->OnDragEnter(main, drag, mask));
  EXPECT_TRUE(client_->OnDragEnter(popup, drag, mask));
  EXPECT_TRUE(client_->OnDragEnter(NewBrowser("stranger"), drag, mask));

  // The main browser closed while the popup stayed: the popup is the oldest now.
  client_->OnBeforeClose(main);
  EXPECT_FALSE(client_->OnDragEnter(popup, drag, mask));
}

class OrbitClientQueryTest : public OrbitClientTest {
 protected:
  void SetUp() override {
    OrbitClientTest::SetUp();
    RegisterBridgeCommand(table_, "TestEcho",
                          [](const auto&, const auto&, int64_t, const auto&, bool,
                             const std::shared_ptr<OrbitBridgeCommandCallback>& cb) {
                            ReplyEmptyObject(cb);
                          });
    main_ = NewBrowser();
    client_->OnAfterCreated(main_);
  }
  void TearDown() override {
    table_.erase("TestEcho");
    OrbitClientTest::TearDown();
  }

  engine::ProcessMessage Query(int64_t id,
                               const std::string& request,
                               bool persistent,
                               bool main_frame = true) {
    engine::ProcessMessage message;
    message.kind = engine::ProcessMessage::Kind::kQuery;
    message.frame = std::make_shared<FakeFrame>("app://lumio/index.html", main_frame);
    message.query_id = id;
    message.request = request;
    message.persistent = persistent;
    return message;
  }

  std::shared_ptr<FakeBrowser> main_;
};

TEST_F(OrbitClientQueryTest, RegisteredCommandIsAnsweredAndUnknownOneCanceled) {
  EXPECT_TRUE(client_->OnProcessMessageReceived(
      main_, Query(1, R"({"command":"TestEcho"})", false)));
  EXPECT_TRUE(client_->OnProcessMessageReceived(
      main_, Query(2, R"({"command":"testecho"})", false)));

  ASSERT_EQ(main_->sent_messages().size(), 2u);
  EXPECT_TRUE(main_->sent_messages()[0].success);
  EXPECT_EQ(main_->sent_messages()[0].result, "{}");
  EXPECT_FALSE(main_->sent_messages()[1].success);
  EXPECT_EQ(main_->sent_messages()[1].error_code, -1);
  EXPECT_EQ(main_->sent_messages()[1].result, "The query has been canceled");
}

TEST_F(OrbitClientQueryTest, MainFrameNavigationEndsPersistentQueries) {
  client_->OnProcessMessageReceived(main_, Query(7, R"({"command":"TestEcho"})", true));
  EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 1u);

  client_->OnBeforeBrowse(main_,
                          std::make_shared<FakeFrame>("app://lumio/sub.html", false),
                          FakeRequest("app://lumio/other.html"), false);
  EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 1u);

  EXPECT_FALSE(client_->OnBeforeBrowse(main_, main_->main_frame(),
                                       FakeRequest("app://lumio/index.html"), false));
  EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 0u);
}

TEST_F(OrbitClientQueryTest, RendererCrashAndCloseEndPersistentQueries) {
  client_->OnProcessMessageReceived(main_, Query(1, R"({"command":"TestEcho"})", true));
  client_->OnRenderProcessTerminated(main_, engine::TerminationStatus::kCrashed);
  EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 0u);

  auto popup = NewBrowser("p");
  client_->OnAfterCreated(popup);
  client_->OnProcessMessageReceived(popup, Query(1, R"({"command":"TestEcho"})", true));
  client_->OnBeforeClose(popup);
  EXPECT_EQ(client_->router()->GetPendingQueryCount(nullptr), 0u);
}

TEST_F(OrbitClientQueryTest, FileNavigationsOfAnyFrameAreCanceledAndKeepQueries) {
  client_->OnProcessMessageReceived(main_, Query(7, R"({"command":"TestEcho"})", true));
  auto sub_frame = std::make_shared<FakeFrame>("app://lumio/sub.html", false);

  for (const std::string url : {"file:///etc/hostname", "file:", "file://host/share/x"}) {
    for (const auto& frame : {std::shared_ptr<engine::Frame>(main_->main_frame()),
                              std::shared_ptr<engine::Frame>(sub_frame)}) {
      for (bool is_redirect : {false, true}) {
        EXPECT_TRUE(client_->OnBeforeBrowse(main_, frame, FakeRequest(url), is_redirect))
            << url << (frame->IsMain() ? " main frame" : " sub-frame")
            << (is_redirect ? ", redirect" : "");
      }
    }
  }
  EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 1u);
}

TEST_F(OrbitClientQueryTest, FileLaterInTheURLNavigatesAndTellsTheRouter) {
  int64_t id = 10;
  for (const std::string url : {"app://lumio/index.html?open=file:///etc/hostname",
                                "https://example.com/file:/x", "about:blank#file:", ""}) {
    client_->OnProcessMessageReceived(main_,
                                      Query(++id, R"({"command":"TestEcho"})", true));
    ASSERT_EQ(client_->router()->GetPendingQueryCount(main_), 1u);
    EXPECT_FALSE(
        client_->OnBeforeBrowse(main_, main_->main_frame(), FakeRequest(url), false))
        << url;
    EXPECT_EQ(client_->router()->GetPendingQueryCount(main_), 0u) << url;
  }
}

}  // namespace
