#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "headless_app.hpp"

namespace {

using shell_test::HeadlessApp;

std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                        text.size(), reinterpret_cast<const std::uint8_t *>(text.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

class Serve : public testing::Test {
protected:
  void SetUp() override {
    fixture_.builder.setup([](shell::App &app) -> shell::Result<void> {
      auto window = shell::WebviewWindowBuilder(app.handle(), "main", "index.html").build();
      if (!window)
        return std::unexpected(window.error());
      return {};
    });
    auto context = shell_test::make_context();
    context.content_security_policy = policy_;
    context.assets = shell::WebAssetTable(assets_, hashes_, {});
    auto app = fixture_.builder.build(std::move(context));
    ASSERT_TRUE(app);
    runner_ = std::make_unique<shell::headless::AppRunner>(*app);
    ASSERT_TRUE(runner_->wait_ready());
  }

  const std::vector<std::uint8_t> script_ = brotli("console.log(1);");
  const std::vector<std::uint8_t> page_ = brotli("<!doctype html><title>x</title>");
  const shell::EmbeddedAsset assets_[2] = {{"/app.js", script_}, {"/index.html", page_}};
  const std::string_view hashes_[1] = {"'sha256-abc'"};
  const std::string policy_ = "default-src 'self'; script-src 'self'";
  HeadlessApp fixture_;
  std::unique_ptr<shell::headless::AppRunner> runner_;
};

TEST_F(Serve, APageComesWithItsPolicyAndTheScriptHashes) {
  const auto page = fixture_.platform->serve("main", "/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, bytes("<!doctype html><title>x</title>"));
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_EQ(page->content_security_policy, shell::policy_with_hashes(policy_, hashes_));
  EXPECT_NE(page->content_security_policy, policy_);
}

TEST_F(Serve, OtherFilesComeWithoutAPolicy) {
  const auto script = fixture_.platform->serve("main", "app.js?v=2");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, bytes("console.log(1);"));
  EXPECT_EQ(script->mime_type, "text/javascript");
  EXPECT_FALSE(script->content_security_policy);
}

TEST_F(Serve, AnUnknownPathGivesNothing) {
  EXPECT_FALSE(fixture_.platform->serve("main", "/missing.html"));
  EXPECT_FALSE(fixture_.platform->serve("main", "/"));
}

} // namespace
