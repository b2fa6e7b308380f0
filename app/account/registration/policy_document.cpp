#include "app/account/registration/policy_document.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QQuickTextDocument>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include "app/account/registration/service_address.h"
#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

constexpr const char* kAlwaysStyle = ".back-link{display:none}.container{padding-top:16px}";
constexpr const char* kLightStyle =
    "body{background:#fff}h1{background:none;color:#1c1c1e;-webkit-text-fill-color:#1c1c1e}"
    "section{background:#f2f2f7;border-color:rgba(0,0,0,0.06)}section h2{color:#1c1c1e}"
    "section p,section li{color:#3c3c43}.last-updated,footer{color:#8e8e93}"
    "a,section ul li::before{color:#5a52e0}";

}  // namespace

QString styledPolicyHtml(const QString& html, bool dark) {
  QString style = QLatin1String(kAlwaysStyle);
  if (!dark) style += QLatin1String(kLightStyle);
  QString out = html;
  out.replace(QLatin1String("</head>"),
              QStringLiteral("<style>") + style + QStringLiteral("</style></head>"));
  return out;
}

std::optional<QUrl> externalPolicyLink(const QString& link) {
  if (link.isEmpty() || link.startsWith(u'#')) return std::nullopt;
  const QUrl url(link);
  if (url.scheme() == QLatin1String("about")) return std::nullopt;
  if (url.isRelative() || url.scheme() == QLatin1String("qrc") || url.isLocalFile()) {
    const QString file = QFileInfo(url.path()).fileName();
    const QUrl web(QLatin1String(kServiceWebAddress) + u'/' + file);
    return web.isValid() ? web : url;
  }
  return url;
}

PolicyDocument::PolicyDocument(QObject* parent) : QObject(parent) {}

void PolicyDocument::setResource(const QString& v) {
  if (resource_ == v) return;
  resource_ = v;
  load();
}

void PolicyDocument::setDark(bool v) {
  if (dark_ == v) return;
  dark_ = v;
  load();
}

QString PolicyDocument::title() const {
  if (resource_ == QLatin1String("terms")) return app::localizedString("Terms of Use");
  if (resource_ == QLatin1String("license")) return app::localizedString("Licence Agreement");
  return app::localizedString("Privacy Policy");
}

void PolicyDocument::load() {
  html_.clear();
  QFile file(QStringLiteral(":/kandro/policy/") + resource_ + QStringLiteral(".html"));
  if (!resource_.isEmpty() && file.open(QIODevice::ReadOnly)) {
    html_ = styledPolicyHtml(QString::fromUtf8(file.readAll()), dark_);
    // The rich-text view knows no "display:none": the website's back link
    // leaves with its element.
    static const QRegularExpression backLink(
        QStringLiteral("<a[^>]*class=\"back-link\"[^>]*>.*?</a>"),
        QRegularExpression::DotMatchesEverythingOption);
    html_.remove(backLink);
  }
  emit changed();
}

bool PolicyDocument::openLink(const QString& link) const {
  const auto target = externalPolicyLink(link);
  if (!target) return false;
  QDesktopServices::openUrl(*target);
  return true;
}

int PolicyDocument::anchorPosition(QQuickTextDocument* document, const QString& name) const {
  if (!document || !document->textDocument()) return -1;
  for (QTextBlock block = document->textDocument()->begin(); block.isValid();
       block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.charFormat().anchorNames().contains(name)) return fragment.position();
    }
  }
  return -1;
}

}  // namespace kandro::account
