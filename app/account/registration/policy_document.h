// `PolicyDocument`: one of the policy pages kept among the app's resources
// ("terms", "privacy", "license"), as rich text with the page style of the
// current appearance, and where a link in it leads.
//
// Links to the page's own anchors stay on the page (the screen scrolls to
// them with `anchorPosition`); a link to another policy page opens the
// website's copy of it; every other link opens in the default browser.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QQuickTextDocument>

namespace kandro::account {

// The page's HTML with the page style put before "</head>": always the rule
// that hides the back link and pads the top, and in light appearance the
// light palette. A page without "</head>" is left as it is.
QString styledPolicyHtml(const QString& html, bool dark);
// Where an activated link goes outside the page: nothing for the page's own
// anchors; the website's copy for a link to another resource page; the link
// itself otherwise.
std::optional<QUrl> externalPolicyLink(const QString& link);

class PolicyDocument : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString resource READ resource WRITE setResource NOTIFY changed)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString html READ html NOTIFY changed)

 public:
  explicit PolicyDocument(QObject* parent = nullptr);

  QString resource() const { return resource_; }
  void setResource(const QString& v);
  bool dark() const { return dark_; }
  void setDark(bool v);
  QString title() const;
  QString html() const { return html_; }

  // Opens the link outside the app when it leads away from the page; false
  // for the page's own anchors.
  Q_INVOKABLE bool openLink(const QString& link) const;
  // The character position of the anchor `name` in the shown document, or
  // -1 when it has none.
  Q_INVOKABLE int anchorPosition(QQuickTextDocument* document, const QString& name) const;

 signals:
  void changed();

 private:
  void load();

  QString resource_;
  bool dark_ = false;
  QString html_;
};

}  // namespace kandro::account
