#include "engine/url_parts.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Parts(const std::string& url) {
  engine::URLParts p;
  if (!engine::ParseURL(url, p))
    return "invalid";
  return p.scheme + "|" + p.host + "|" + p.port + "|" + p.path + "|" + p.query + "|" +
         p.fragment;
}

TEST(URLPartsTest, StandardURLs) {
  EXPECT_EQ("app|lumio||/index.html||", Parts("app://lumio/index.html"));
  EXPECT_EQ("app|lumio||/||", Parts("app://lumio"));
  EXPECT_EQ("app|lumio||/||", Parts("app://lumio/"));
  EXPECT_EQ("https|example.com||/a/b%20c||", Parts("HTTPS://Example.COM/a/b%20c"));
  EXPECT_EQ("http|host||/||", Parts("http://user:pass@host/"));
  EXPECT_EQ("http|b||/@c||", Parts("http://a@b/@c"));
  EXPECT_EQ("file|||/etc/hosts||", Parts("file:///etc/hosts"));
  EXPECT_EQ("lumio|shell||/||", Parts("lumio://shell"));
}

TEST(URLPartsTest, PortsIncludingIPv6Hosts) {
  EXPECT_EQ("http|localhost|8080|/x||", Parts("http://localhost:8080/x"));
  EXPECT_EQ("http|[::1]||/||", Parts("http://[::1]/"));
  EXPECT_EQ("http|[::1]|9|/||", Parts("http://[::1]:9/"));
}

TEST(URLPartsTest, QueryAndFragment) {
  EXPECT_EQ("app|lumio||/index.html|v=3|", Parts("app://lumio/index.html?v=3"));
  EXPECT_EQ("app|lumio||/i.html||top", Parts("app://lumio/i.html#top"));
  EXPECT_EQ("app|lumio||/i.html|a=1|b?c=2", Parts("app://lumio/i.html?a=1#b?c=2"));
  EXPECT_EQ("app|lumio||/|q|f", Parts("app://lumio?q#f"));
  EXPECT_EQ("app|lumio||/||", Parts("app://lumio?#"));
}

TEST(URLPartsTest, NonStandardAndInvalid) {
  EXPECT_EQ("about|||blank||", Parts("about:blank"));
  EXPECT_EQ("data|||text/html,<b>x</b>||", Parts("data:text/html,<b>x</b>"));
  for (const char* url :
       {"", "index.html", "/a:b", ":x", "1http://x/", "ht tp://x/", "//host/path"}) {
    EXPECT_EQ("invalid", Parts(url)) << url;
  }
}

TEST(URLPartsTest, OriginOfStandardURLsOnly) {
  EXPECT_EQ("app://lumio", engine::URLOrigin("app://lumio/index.html?x#y"));
  EXPECT_EQ("app://lumio", engine::URLOrigin("APP://LUMIO"));
  EXPECT_EQ("app://lumio.evil", engine::URLOrigin("app://lumio.evil/"));
  EXPECT_EQ("app://evil", engine::URLOrigin("app://lumio@evil/"));
  EXPECT_EQ("http://h:81", engine::URLOrigin("http://h:81/"));
  for (const char* url : {"about:blank", "", "file:///etc/hosts", "index.html",
                          "data:text/html,app://lumio/", "blob:app://lumio/1"}) {
    EXPECT_EQ("null", engine::URLOrigin(url)) << url;
  }
}

TEST(PercentDecodeTest, OneRoundAtATimeAndMalformedEscapesStay) {
  std::string text = "%252e%2E%2f%zz%4%";
  EXPECT_TRUE(engine::PercentDecodeOnce(text));
  EXPECT_EQ(text, "%2e./%zz%4%");
  EXPECT_TRUE(engine::PercentDecodeOnce(text));
  EXPECT_EQ(text, "../%zz%4%");
  EXPECT_FALSE(engine::PercentDecodeOnce(text));
  EXPECT_EQ(text, "../%zz%4%");
}

}  // namespace
