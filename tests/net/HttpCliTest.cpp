// THttpCli against real servers on 127.0.0.1: request bytes, event order, header handling,
// body delivery and relocation.
#include "net/HttpCli.h"
#include "base/Stream.h"
#include "tests/net/ClientFixture.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace tavimo::test {
namespace {

const std::string kAccept = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n";
const std::string kAgent = "User-Agent: Mozilla/3.0 (compatible)\r\n";

TestServer::Script Answer(const std::string& response) {
  return [response](Conn& c, int) {
    c.ReadHead();
    c.Send(response);
    c.Close();
  };
}

// Tests with one client against one server.
using HttpCliServed = ClientFixture;

TEST(HttpCli, PlainGetSendsTheRequestAndFiresEventsInOrder) {
  TestServer server(Answer(Response("200 OK",
                                    "Content-Type: Text/HTML\r\nContent-Length: 5\r\n"
                                    "Set-Cookie: a=1\r\nAccept-Ranges: bytes\r\n",
                                    "hello")));
  THttpCli cli;
  cli.SetMultiThreaded(true);
  EventLog log;
  log.Attach(cli);
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.URL = server.Url("/");
  cli.Get();

  const std::string host = "127.0.0.1";
  const std::vector<std::string> expected = {
      "state notconnected",
      "state dnslookup",
      "state dnslookupdone",
      "state connected",
      "SessionConnected",
      "state waitingheader",
      "RequestHeaderBegin",
      "Command GET / HTTP/1.0",
      "Command Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
      "Command User-Agent: Mozilla/3.0 (compatible)",
      "Command Host: " + host,
      "RequestHeaderEnd",
      "Command ",
      "HeaderBegin",
      "HeaderData",
      "HeaderData",
      "HeaderData",
      "Cookie a=1",
      "HeaderData",
      "HeaderData",
      "state waitingbody",
      "HeaderEnd",
      "DocBegin",
      "DocData",
      "DocEnd",
      "state ready",
      "RequestDone 0"};
  EXPECT_EQ(log.events, expected);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw, "GET / HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(body.View(), "hello");
  EXPECT_EQ(cli.StatusCode(), 200);
  EXPECT_EQ(cli.ReasonPhrase(), "OK");
  EXPECT_EQ(cli.ContentLength(), 5);
  EXPECT_EQ(cli.ContentType(), "text/html");
  EXPECT_EQ(cli.AcceptRanges(), "bytes");
  EXPECT_EQ(cli.RcvdCount(), 5);
  EXPECT_EQ(cli.DocName(), "document.htm");
  EXPECT_EQ(cli.State(), httpReady);
  EXPECT_EQ(log.doneType, httpGET);
  EXPECT_EQ(cli.RcvdHeader().size(), 5u);
}

TEST(HttpCli, RequestShapesForPortQueryCredentialsAndNoScheme) {
  TestServer server(Answer(Response("200 OK", "", "x")));
  const std::string port = std::to_string(server.Port());
  THttpCli cli;

  // Explicit port, two segments, a query: path unchanged, Host without port, DocName cut.
  cli.URL = "http://127.0.0.1:" + port + "/dir/sub/movie.swf?x=1&y=2";
  cli.Get();
  EXPECT_EQ(cli.DocName(), "movie.swf");

  // Credentials in the URL: Basic authorisation, kept for later requests.
  cli.URL = "http://Aladdin:open sesame@127.0.0.1:" + port + "/a/";
  cli.Get();
  EXPECT_EQ(cli.Username, "Aladdin");
  EXPECT_EQ(cli.Password, "open sesame");
  EXPECT_EQ(cli.DocName(), "a");

  // No scheme at all: host, then the path with its leading "/".
  cli.URL = "127.0.0.1:" + port + "/page.exe";
  cli.Get();
  EXPECT_EQ(cli.DocName(), "page.exe");  // not text/html: the name stays

  const auto req = server.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[0].raw,
            "GET /dir/sub/movie.swf?x=1&y=2 HTTP/1.0\r\n" + kAccept + kAgent + "Host: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(req[1].raw, "GET /a/ HTTP/1.0\r\n" + kAccept + kAgent +
                            "Host: 127.0.0.1\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
  EXPECT_EQ(req[2].raw, "GET /page.exe HTTP/1.0\r\n" + kAccept + kAgent +
                            "Host: 127.0.0.1\r\n"
                            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST(HttpCli, AllOptionalRequestLinesInOrder) {
  TestServer server(Answer(Response("206 Partial", "Content-Range: bytes 100-199/1000\r\n", "")));
  THttpCli cli;
  cli.URL = server.Url("/f.swf");
  cli.Sender = "me@example.org";
  cli.Reference = "http://ref/";
  cli.NoCache = true;
  cli.ModifiedSince = 0.5;  // 30 Dec 1899, noon
  cli.Cookie = "c=2";
  cli.ContentRangeBegin = "100";
  cli.Proxy.clear();
  cli.ProxyUsername = "ignored-without-proxy";
  cli.Get();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw,
            "GET /f.swf HTTP/1.0\r\nFrom: me@example.org\r\n" + kAccept + "Referer: http://ref/\r\n" +
                kAgent +
                "Host: 127.0.0.1\r\nPragma: no-cache\r\n"
                "If-Modified-Since: Sat, 30 Dec 1899 12:00:00 GMT\r\nCookie: c=2\r\n"
                "Range: bytes=100-\r\n\r\n");
  // Sent once, then filled again from the answer's content-range.
  EXPECT_EQ(cli.ContentRangeBegin, "100");
  EXPECT_EQ(cli.ContentRangeEnd, "199");
  EXPECT_EQ(cli.StatusCode(), 206);
}

TEST(HttpCli, ProxyGetsTheAbsoluteUrlAndTheDocumentsHost) {
  TestServer proxy(Answer(Response("200 OK", "", "via proxy")));
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.Proxy = "127.0.0.1";
  cli.ProxyPort = std::to_string(proxy.Port());
  cli.ProxyUsername = "pu";
  cli.ProxyPassword = "pp";
  cli.URL = "http://www.example.com:8080/dir/index.htm?q=1";
  cli.Get();
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0].raw, "GET http://www.example.com:8080/dir/index.htm?q=1 HTTP/1.0\r\n" +
                                         kAccept + kAgent +
                                         "Host: www.example.com\r\n"
                                         "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
  EXPECT_EQ(body.View(), "via proxy");

  // "host:port" in Proxy wins over ProxyPort; a URL without scheme gets "http://".
  cli.Proxy = "127.0.0.1:" + std::to_string(proxy.Port());
  cli.ProxyPort = "1";
  cli.ProxyUsername.clear();
  cli.URL = "www.example.com/x.swf";
  cli.Get();
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_EQ(proxy.Requests()[1].raw, "GET http://www.example.com/x.swf HTTP/1.0\r\n" + kAccept + kAgent +
                                         "Host: www.example.com\r\n\r\n");
}

TEST_F(HttpCliServed, HeadersSplitAcrossReadsBareLineFeedsAndNoContentLength) {
  ServeAnswer([](Conn& c) {
    for (const char* piece : {"HTTP/1.1 200 O", "K\nContent-Ty", "pe: text/plain\r", "\n", "X-A: 1\n", "\r\n",
                              "first,", "second"}) {
      c.Send(piece);
      c.Sleep(30);
    }
    c.Close();
  });
  Fetch("/t.txt");
  EXPECT_EQ(cli_.StatusCode(), 200);
  EXPECT_EQ(cli_.ReasonPhrase(), "OK");
  EXPECT_EQ(cli_.ContentType(), "text/plain");
  EXPECT_EQ(cli_.ContentLength(), -1);
  EXPECT_EQ(cli_.RcvdCount(), 12);
  EXPECT_EQ(log_.body, "first,second");
  EXPECT_EQ(cli_.RcvdHeader(),
            (std::vector<std::string>{"HTTP/1.1 200 OK", "Content-Type: text/plain", "X-A: 1"}));
  EXPECT_EQ(log_.Count("DocBegin"), 1);
  EXPECT_EQ(log_.Count("DocEnd"), 1);
  EXPECT_EQ(log_.doneError, 0);
}

TEST_F(HttpCliServed, BodyIsDeliveredByteForByteInBufferSizedPieces) {
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  Serve(Answer(Response("200 OK", "Content-Length: 300000\r\n", big)));
  TMemoryStream body;
  int chunks = 0;
  Fetch("/bin", [&](THttpCli& cli) {
    cli.RcvdStream = &body;
    cli.OnDocData = [&](THttpCli*, const char*, std::int32_t n) {
      ++chunks;
      EXPECT_LE(n, THttpCli::kBufferSize);
    };
  });
  cli_.RcvdStream = nullptr;
  EXPECT_EQ(body.View(), big);
  EXPECT_EQ(cli_.RcvdCount(), static_cast<std::int64_t>(big.size()));
  EXPECT_EQ(cli_.ContentLength(), 300000);
  EXPECT_GE(chunks, static_cast<int>(big.size() / THttpCli::kBufferSize));
}

// A page without any head is the page, with or without a line feed in it.
TEST_F(HttpCliServed, HtmlWithoutHeaderIsThePage) {
  for (const std::string page : {"<html>\r\n<body>\nline two</body>\r\n</html>", "<HTML><b>x</b></HTML>"}) {
    Serve(Answer(page));
    log_ = {};
    log_.Attach(cli_);
    Fetch("/old.htm");
    EXPECT_EQ(cli_.ContentType(), "text/html") << page;
    EXPECT_EQ(log_.body, page);
    EXPECT_EQ(cli_.StatusCode(), 0) << page;
    EXPECT_EQ(log_.doneError, 0) << page;
  }
}

TEST_F(HttpCliServed, ExeServedAsHtmlIsNamedHtm) {
  Serve(Answer(Response("200 OK", "Content-Type: text/html\r\n", "<p>")));
  Fetch("/cgi/run.EXE?a=b");
  EXPECT_EQ(cli_.DocName(), "run.htm");
}

TEST_F(HttpCliServed, ErrorStatusEndsAfterTheStatusLineWithoutBody) {
  ServeAnswer([](Conn& c) {
    c.Send("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<h1>missing</h1>");
    c.WaitForClose(3000);
  });
  TMemoryStream body;
  EXPECT_LT(Fetch("/nope.swf", [&body](THttpCli& cli) { cli.RcvdStream = &body; }), 2.0);
  EXPECT_EQ(cli_.StatusCode(), 404);
  EXPECT_EQ(cli_.ReasonPhrase(), "Not Found");
  EXPECT_EQ(log_.doneError, 0);
  EXPECT_EQ(log_.requestDone, 1);
  EXPECT_EQ(body.Size(), 0);
  EXPECT_EQ(log_.Count("DocBegin"), log_.Count("DocEnd"));
  cli_.RcvdStream = nullptr;
}

TEST(HttpCli, RelocationToAbsolutePathRelativeNameAndAbsoluteUrl) {
  TestServer target(Answer(Response("200 OK", "", "final")));
  const std::string targetUrl = target.Url("/end/final.swf");
  TestServer server([targetUrl](Conn& c, int i) {
    const std::string head = c.ReadHead();
    if (i == 0) c.Send(Response("302 Found", "Location: /moved/here.htm\r\n", "ignored body"));
    else if (i == 1) c.Send(Response("301 Moved", "Location: ../other/next.htm?k=v\r\n", ""));
    else if (i == 2) c.Send(Response("200 OK", "Location: " + targetUrl + "\r\n", ""));
    c.Close();
  });
  THttpCli cli;
  EventLog log(cli);
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.URL = server.Url("/start/index.htm");
  cli.Get();

  const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
  const auto req = server.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[1].raw.substr(0, req[1].raw.find("\r\n")), "GET /moved/here.htm HTTP/1.0");
  EXPECT_EQ(req[2].raw.substr(0, req[2].raw.find("\r\n")), "GET /other/next.htm?k=v HTTP/1.0");
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_EQ(target.Requests()[0].raw.substr(0, target.Requests()[0].raw.find("\r\n")),
            "GET /end/final.swf HTTP/1.0");
  EXPECT_EQ(log.Count("LocationChange " + base + "/moved/here.htm"), 1);
  EXPECT_EQ(log.Count("LocationChange " + base + "/other/next.htm?k=v"), 1);
  EXPECT_EQ(log.Count("LocationChange " + targetUrl), 1);
  EXPECT_EQ(cli.Location(), targetUrl);
  EXPECT_EQ(body.View(), "final");  // no byte of the relocating answers
  EXPECT_EQ(log.requestDone, 1);
  EXPECT_EQ(log.Count("DocEnd"), 1);
  EXPECT_EQ(cli.StatusCode(), 200);
  EXPECT_EQ(cli.DocName(), "index.htm");  // named after the URL asked for
}

TEST(HttpCli, NetworkPathLocationAndProxiedRelocation) {
  TestServer target(Answer(Response("200 OK", "", "np")));
  const std::string port = std::to_string(target.Port());
  TestServer server([port](Conn& c, int) {
    c.ReadHead();
    c.Send(Response("302 Found", "Location: //127.0.0.1:" + port + "/np.swf\r\n", ""));
    c.Close();
  });
  THttpCli cli;
  TMemoryStream body;
  cli.RcvdStream = &body;
  cli.URL = server.Url("/a");
  cli.Get();
  EXPECT_EQ(body.View(), "np");
  EXPECT_EQ(cli.Location(), "http://127.0.0.1:" + port + "/np.swf");

  // Through a proxy an absolute path keeps the document's host and goes to the proxy again.
  TestServer proxy([](Conn& c, int i) {
    c.ReadHead();
    c.Send(i == 0 ? Response("302 Found", "Location: /b.swf\r\n", "") : Response("200 OK", "", "pb"));
    c.Close();
  });
  body.Clear();
  cli.Proxy = "127.0.0.1";
  cli.ProxyPort = std::to_string(proxy.Port());
  cli.URL = "http://site.example/dir/a.htm";
  cli.Get();
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_EQ(proxy.Requests()[1].raw.substr(0, proxy.Requests()[1].raw.find("\r\n")),
            "GET http://site.example/b.swf HTTP/1.0");
  EXPECT_NE(proxy.Requests()[1].raw.find("Host: site.example\r\n"), std::string::npos);
  EXPECT_EQ(body.View(), "pb");
}

TEST_F(HttpCliServed, RedirectLoopEndsAtTheBound) {
  ServeAnswer([](Conn& c) {
    c.Send(Response("302 Found", "Location: /again\r\n", ""));
    c.Close();
  });
  EXPECT_LT(Fetch("/again"), 5.0);
  EXPECT_EQ(server_->Connections(), 11);  // the first answer and ten relocations
  EXPECT_EQ(log_.requestDone, 1);
  EXPECT_EQ(cli_.StatusCode(), 302);
  EXPECT_EQ(cli_.ReasonPhrase(), "Too many relocations");
  EXPECT_EQ(cli_.State(), httpReady);
}

TEST(HttpCli, UnsafeBytesInUrlsNeverReachTheRequestRaw) {
  TestServer server(Answer(Response("200 OK", "", "")));
  THttpCli cli;
  cli.URL = server.Url("/a b\r\nX-Injected: 1\r\n/c\x01.swf#frag");
  cli.Get();
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string req = server.Requests()[0].raw;
  EXPECT_EQ(req.substr(0, req.find("\r\n")), "GET /a%20b%0D%0AX-Injected:%201%0D%0A/c%01.swf HTTP/1.0");
  EXPECT_EQ(req.find("\r\nX-Injected"), std::string::npos);

  // A host with such bytes is refused before any lookup or connection.
  EventLog log;
  log.Attach(cli);
  cli.Proxy = "127.0.0.1";
  cli.ProxyPort = std::to_string(server.Port());
  cli.URL = "http://evil\r\nX-Injected: 1/x";
  cli.Get();
  EXPECT_EQ(cli.StatusCode(), 404);
  EXPECT_EQ(cli.ReasonPhrase(), "invalid host name in URL");
  EXPECT_EQ(log.doneError, 11001);
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(HttpCli, FailingDocDataNeverDeliversAChunkTwice) {
  const std::string payload(50000, 'z');
  TestServer server([payload](Conn& c, int) {
    c.ReadHead();
    c.Send(Response("200 OK", "", ""));
    for (std::size_t off = 0; off < payload.size(); off += 5000) {
      c.Send(payload.substr(off, 5000));
      c.Sleep(5);
    }
    c.Close();
  });
  THttpCli cli;
  TMemoryStream stored;
  cli.RcvdStream = &stored;
  std::string seen;
  int calls = 0;
  cli.OnDocData = [&](THttpCli*, const char* b, std::int32_t n) {
    seen.append(b, static_cast<std::size_t>(n));
    if (++calls % 2 == 1) throw std::runtime_error("handler failed");
  };
  cli.URL = server.Url("/z");
  cli.Get();
  EXPECT_EQ(seen, payload);
  EXPECT_EQ(stored.View(), payload);
  EXPECT_EQ(cli.RcvdCount(), static_cast<std::int64_t>(payload.size()));
}

TEST_F(HttpCliServed, StreamThatCannotStoreEndsTheRequest) {
  class FullDisk : public TStream {
   public:
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, SeekOrigin) override { return 0; }
    std::int64_t Size() override { return 0; }
    void SetSize(std::int64_t) override {}
  } full;
  ServeAnswer([](Conn& c) {
    c.Send(Response("200 OK", "", "data"));
    c.WaitForClose(3000);
  });
  EXPECT_LT(Fetch("/f", [&full](THttpCli& cli) { cli.RcvdStream = &full; }), 2.0);
  EXPECT_EQ(cli_.StatusCode(), 404);
  EXPECT_EQ(cli_.ReasonPhrase(), "can't store the document: Stream write error");
  EXPECT_EQ(log_.doneError, httperrStreamWrite);
  EXPECT_EQ(log_.requestDone, 1);
  cli_.RcvdStream = nullptr;
}

TEST(HttpCli, PostSendsTheStreamAfterTheHeaderAndHeadAsksForNoBody) {
  const std::string form = std::string(20000, 'f') + "&end=1";
  std::string bodySeen;
  TestServer server([&bodySeen, &form](Conn& c, int i) {
    c.ReadHead();
    if (i == 0) bodySeen = c.ReadBytes(form.size());
    c.Send(Response("200 OK", "", i == 0 ? "posted" : ""));
    c.Close();
  });
  THttpCli cli;
  EventLog log(cli);
  std::int64_t sent = 0;
  cli.OnSendData = [&](THttpCli*, const char*, std::int32_t n) { sent += n; };
  cli.OnSendEnd = [&](THttpCli*) { log.events.push_back("SendEnd"); };
  TMemoryStream out;
  out.Write(form.data(), static_cast<std::int64_t>(form.size()));
  out.SetPosition(0);
  cli.SendStream = &out;
  cli.URL = server.Url("/form.cgi");
  cli.Post();
  EXPECT_EQ(bodySeen, form);
  EXPECT_EQ(sent, static_cast<std::int64_t>(form.size()));
  EXPECT_EQ(log.Count("SendEnd"), 1);
  EXPECT_EQ(log.body, "posted");
  EXPECT_EQ(log.doneType, httpPOST);
  ASSERT_GE(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].raw, "POST /form.cgi HTTP/1.0\r\n" + kAccept +
                                          "Content-Type: application/x-www-form-urlencoded\r\n" + kAgent +
                                          "Host: 127.0.0.1\r\nContent-Length: 20006\r\n\r\n");
  cli.Head();
  ASSERT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(server.Requests()[1].raw.substr(0, 25), "HEAD /form.cgi HTTP/1.0\r\n");

  cli.SendStream = nullptr;
  try {
    cli.Post();
    ADD_FAILURE();
  } catch (const EHttpException& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_STREQ(e.what(), "HTTP component has nothing to post");
  }
}

// Runs a Get on a thread whose event loop is Qt's own dispatcher (no GLib), as tavimo-scan's
// are. That loop may deliver the queued notice that ends a request and then block for a new
// event; the client must not wait for one. Returns "" or what went wrong.
std::string GetOnQtsOwnEventLoop(const std::string& url, std::string& bodyOut) {
  qputenv("QT_NO_GLIB", "1");  // read as the thread starts and makes its dispatcher
  std::string result = "the request did not end within 10 s";
  std::unique_ptr<QThread> thread(QThread::create([&] {
    const char* dispatcher = QThread::currentThread()->eventDispatcher()->metaObject()->className();
    if (std::string(dispatcher) != "QEventDispatcherUNIX") {
      result = std::string("the thread runs ") + dispatcher;
      return;
    }
    THttpCli cli;
    TMemoryStream body;
    cli.RcvdStream = &body;
    cli.URL = url;
    cli.Get();
    bodyOut = std::string(body.View());
    result = cli.State() == httpReady ? "" : "the client is not ready";
  }));
  thread->start();
  const bool ended = thread->wait(QDeadlineTimer(10000));
  qunsetenv("QT_NO_GLIB");
  if (!ended) {
    ADD_FAILURE() << result;
    std::quick_exit(1);  // the thread is stuck in its wait and holds the client
  }
  return result;
}

TEST(HttpCli, GetEndsOnQtsOwnEventLoop) {
  TestServer target(Answer(Response("200 OK", "", "final")));
  const std::string targetUrl = target.Url("/final.swf");
  TestServer server([targetUrl](Conn& c, int i) {
    c.ReadHead();
    c.Send(i == 0 ? Response("302 Found", "Location: " + targetUrl + "\r\n", "")
                  : Response("200 OK", "", "page"));
    c.Close();
  });
  struct Case {
    std::string url, body;
  } cases[] = {{server.Url("/page.htm"), "final"}, {target.Url("/final.swf"), "final"}};
  for (const Case& c : cases) {
    std::string body;
    EXPECT_EQ(GetOnQtsOwnEventLoop(c.url, body), "") << c.url;
    EXPECT_EQ(body, c.body) << c.url;
  }
}

}  // namespace
}  // namespace tavimo::test
