<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Lumo</name>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Number of maps</source>
        <translation>Количество карт</translation>
    </message>
    <message>
        <source>Web map</source>
        <translation>Веб-карта</translation>
    </message>
    <message>
        <source>All layers</source>
        <translation>Все слои</translation>
    </message>
    <message>
        <source>Hide layers</source>
        <translation>Скрыть слои</translation>
    </message>
    <message>
        <source>Chosen layers</source>
        <translation>Выбранные слои</translation>
    </message>
    <message>
        <source>Separate window</source>
        <translation>Отдельное окно</translation>
    </message>
    <message>
        <source>Flat map</source>
        <translation>Плоская карта</translation>
    </message>
    <message>
        <source>Show map</source>
        <translation>Показать карту</translation>
    </message>
    <message>
        <source>Presentation</source>
        <translation>Презентация</translation>
    </message>
    <message>
        <source>Map control</source>
        <translation>Управление картой</translation>
    </message>
    <message>
        <source>Grid</source>
        <translation>Сетка</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Источник</translation>
    </message>
    <message>
        <source>Sql map</source>
        <translation>Карта из базы</translation>
    </message>
    <message>
        <source>Sql driver</source>
        <translation>Драйвер базы</translation>
    </message>
    <message>
        <source>Sql host</source>
        <translation>Сервер базы</translation>
    </message>
    <message>
        <source>Sql port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Sql login</source>
        <translation>Пользователь</translation>
    </message>
    <message>
        <source>Sql password</source>
        <translation>Пароль</translation>
    </message>
    <message>
        <source>Sql base name</source>
        <translation>Имя базы</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Path to map</source>
        <translation>Папка карты</translation>
    </message>
    <message>
        <source>Paint settings</source>
        <translation>Отрисовка</translation>
    </message>
    <message>
        <source>Enable smooth</source>
        <translation>Сглаживание</translation>
    </message>
    <message>
        <source>Show tooltips</source>
        <translation>Подсказки</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Need to reboot</source>
        <translation>Нужен перезапуск</translation>
    </message>
    <message>
        <source>For the changes to take effect, you must restart the program!</source>
        <translation>Изменения вступят в силу после перезапуска программы!</translation>
    </message>
    <message>
        <source>Select folder with map</source>
        <translation>Выберите папку карты</translation>
    </message>
</context>
<context>
    <name>MapScaleFloatItem</name>
    <message>
        <source>km</source>
        <translation>км</translation>
    </message>
    <message>
        <source>m</source>
        <translation>м</translation>
    </message>
</context>
<context>
    <name>TDiagCountMaps</name>
    <message>
        <source>Number of maps</source>
        <translation>Количество карт</translation>
    </message>
</context>
<context>
    <name>NSMap::TMapControl</name>
    <message>
        <source>Map Statistic</source>
        <translation>Статистика карты</translation>
    </message>
    <message>
        <source>Map level</source>
        <translation>Уровень карты</translation>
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
        <source>Map not loaded: %0! Please edit Lumo.ini or settings of base</source>
        <translation>Карта не загружена: %0! Проверьте Lumo.ini или настройки базы</translation>
    </message>
</context>
</TS>
