<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TkernelVELT_UPDATER</name>
    <message>
        <source>The user database is not open: archives cannot be added or deleted until it opens</source>
        <translation>База пользователей не открыта: архивы нельзя добавлять и удалять, пока она не откроется</translation>
    </message>
    <message>
        <source>&quot;%1&quot; from user %2 refused: the user database is not open, nobody can be checked</source>
        <translation>&quot;%1&quot; от пользователя %2 отклонена: база пользователей не открыта, проверить права нельзя</translation>
    </message>
    <message>
        <source>&quot;%1&quot; from user %2 refused: not an administrator</source>
        <translation>&quot;%1&quot; от пользователя %2 отклонена: не администратор</translation>
    </message>
    <message>
        <source>&quot;%1&quot; from user %2: malformed request</source>
        <translation>&quot;%1&quot; от пользователя %2: неверный запрос</translation>
    </message>
    <message>
        <source>Archive &quot;%1&quot; not deleted: %2</source>
        <translation>Архив &quot;%1&quot; не удалён: %2</translation>
    </message>
    <message>
        <source>Archive &quot;%1&quot; deleted by user %2</source>
        <translation>Архив &quot;%1&quot; удалён пользователем %2</translation>
    </message>
    <message>
        <source>Archive &quot;%1&quot; not added: %2</source>
        <translation>Архив &quot;%1&quot; не добавлен: %2</translation>
    </message>
    <message>
        <source>Archive &quot;%1&quot; of %2 bytes added by user %3</source>
        <translation>Архив &quot;%1&quot; (%2 байт) добавлен пользователем %3</translation>
    </message>
    <message>
        <source>Cut-off file %1 of an interrupted addition removed</source>
        <translation>Удалён недописанный файл %1 прерванного добавления</translation>
    </message>
</context>
<context>
    <name>VeltUpdaterStore</name>
    <message>
        <source>not a plain file name</source>
        <translation>это не простое имя файла</translation>
    </message>
    <message>
        <source>control characters in the name</source>
        <translation>управляющие символы в имени</translation>
    </message>
    <message>
        <source>hidden files are not archives</source>
        <translation>скрытые файлы не являются архивами</translation>
    </message>
    <message>
        <source>the name of the updater, a revision file or a log</source>
        <translation>имя программы обновления, файла версии или журнала</translation>
    </message>
    <message>
        <source>the folder %1 cannot be made</source>
        <translation>не удалось создать папку %1</translation>
    </message>
    <message>
        <source>no temporary file beside %1: %2</source>
        <translation>не удалось создать временный файл рядом с %1: %2</translation>
    </message>
    <message>
        <source>writing %1 failed after %2 of %3 bytes: %4</source>
        <translation>запись %1 прервана после %2 из %3 байт: %4</translation>
    </message>
    <message>
        <source>writing %1 failed: %2</source>
        <translation>ошибка записи %1: %2</translation>
    </message>
    <message>
        <source>syncing %1 failed: %2</source>
        <translation>ошибка сброса %1 на диск: %2</translation>
    </message>
    <message>
        <source>%1 holds not the %2 bytes written</source>
        <translation>%1 не содержит записанных %2 байт</translation>
    </message>
    <message>
        <source>%1 cannot replace %2: %3</source>
        <translation>%1 не удалось поставить на место %2: %3</translation>
    </message>
    <message>
        <source>%1 is not there</source>
        <translation>%1 нет</translation>
    </message>
    <message>
        <source>%1 cannot be removed: %2</source>
        <translation>%1 не удалось удалить: %2</translation>
    </message>
</context>
</TS>
