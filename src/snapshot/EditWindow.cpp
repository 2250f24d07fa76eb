#include "snapshot/EditWindow.h"

// Until the Edit window exists the picture is saved as it is.
bool EditBeforeSaving(QWidget *, TLangChanger *, const QImage &picture, QImage &result)
{
    result = picture;
    return true;
}
