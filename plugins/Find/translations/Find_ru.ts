<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Find</name>
    <message>
        <source>Up the link</source>
        <translation>Вверх по связи</translation>
    </message>
    <message>
        <source>Add place</source>
        <translation>Добавить место</translation>
    </message>
    <message>
        <source>Delete place</source>
        <translation>Удалить место</translation>
    </message>
    <message>
        <source>Allow mouse</source>
        <translation>Разрешить мышь</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Тест</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Information on</source>
        <translation>Информация об объекте</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Document&apos;s name</source>
        <translation>Имя документа</translation>
    </message>
    <message>
        <source>Comment</source>
        <translation>Комментарий</translation>
    </message>
    <message>
        <source>Name param</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Use OSM address</source>
        <translation>Адрес из OSM</translation>
    </message>
    <message>
        <source>Timeout</source>
        <translation>Тайм-аут</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Связи</translation>
    </message>
    <message>
        <source>There is no graph object linked. Nothing&apos;s been found!</source>
        <translation>Нет связанных графических объектов. Ничего не найдено!</translation>
    </message>
    <message>
        <source>There is no object linked though link exists. Nothing&apos;s been found!</source>
        <translation>Связь есть, но связанный объект не найден. Ничего не найдено!</translation>
    </message>
    <message>
        <source>showAll</source>
        <translation>Показать все</translation>
    </message>
    <message>
        <source>link%0</source>
        <translation>связь%0</translation>
    </message>
    <message>
        <source>The map file %1 does not exist.</source>
        <translation>Файл карты %1 не существует.</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Страна</translation>
    </message>
    <message>
        <source>World</source>
        <translation>Мир</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>Ошибка сервера</translation>
    </message>
    <message>
        <source>The document is larger than %1 bytes.</source>
        <translation>Документ больше %1 байт.</translation>
    </message>
    <message>
        <source>Documents of this kind are not opened: %1</source>
        <translation>Документы этого вида не открываются: %1</translation>
    </message>
    <message>
        <source>No viewer of 3ds models is set.</source>
        <translation>Не задана программа просмотра моделей 3ds.</translation>
    </message>
    <message>
        <source>The document could not be opened: %1</source>
        <translation>Не удалось открыть документ: %1</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>information</source>
        <translation>информация</translation>
    </message>
</context>
</TS>
