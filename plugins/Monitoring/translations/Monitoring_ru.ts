<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>HistoryRouteForm</name>
    <message>
        <source>Query</source>
        <translation>Запрос</translation>
    </message>
    <message>
        <source>Show only first in/out</source>
        <translation>Только первый вход/выход</translation>
    </message>
    <message>
        <source>Waiting answer...</source>
        <translation>Ожидание ответа...</translation>
    </message>
    <message>
        <source>No answer from the server</source>
        <translation>Нет ответа от сервера</translation>
    </message>
    <message>
        <source>No link to the server</source>
        <translation>Нет связи с сервером</translation>
    </message>
</context>
<context>
    <name>Monitoring</name>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Hide/show not active objects</source>
        <translation>Скрыть/показать неактивные объекты</translation>
    </message>
    <message>
        <source>Search objects</source>
        <translation>Поиск объектов</translation>
    </message>
    <message>
        <source>Advanced search</source>
        <translation>Расширенный поиск</translation>
    </message>
    <message>
        <source>Show address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Expand/Collapse</source>
        <translation>Развернуть/свернуть</translation>
    </message>
    <message>
        <source>Show On Map</source>
        <translation>Показать на карте</translation>
    </message>
    <message>
        <source>Show Object On The map</source>
        <translation>Показать объект на карте</translation>
    </message>
    <message>
        <source>Show Object Card</source>
        <translation>Карточка объекта</translation>
    </message>
    <message>
        <source>Object Management</source>
        <translation>Управление объектом</translation>
    </message>
    <message>
        <source>Set mode object</source>
        <translation>Режим объекта</translation>
    </message>
    <message>
        <source>Config object</source>
        <translation>Настройка объекта</translation>
    </message>
    <message>
        <source>Dynamic trace</source>
        <translation>Динамический след</translation>
    </message>
    <message>
        <source>Centering Group</source>
        <translation>Центрировать группу</translation>
    </message>
    <message>
        <source>Group work on</source>
        <translation>Показать работающие в группе</translation>
    </message>
    <message>
        <source>Group view on</source>
        <translation>Показать группу</translation>
    </message>
    <message>
        <source>Group view off</source>
        <translation>Скрыть группу</translation>
    </message>
    <message>
        <source>All objects view off</source>
        <translation>Скрыть все объекты</translation>
    </message>
    <message>
        <source>All objects view on</source>
        <translation>Показать все объекты</translation>
    </message>
    <message>
        <source>All work objects view on</source>
        <translation>Показать все работающие объекты</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>Тревога</translation>
    </message>
    <message>
        <source>object name</source>
        <translation>объект</translation>
    </message>
    <message>
        <source>param value</source>
        <translation>значение</translation>
    </message>
    <message>
        <source>param name</source>
        <translation>параметр</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Найти</translation>
    </message>
    <message>
        <source>Result search</source>
        <translation>Результат поиска</translation>
    </message>
    <message>
        <source>Auto close</source>
        <translation>Закрывать автоматически</translation>
    </message>
    <message>
        <source>Oper.check state</source>
        <translation>Оперконтроль</translation>
    </message>
    <message>
        <source>New image from object %1 at %2</source>
        <translation>Новое изображение от объекта %1 в %2</translation>
    </message>
    <message>
        <source>There are not accessible commands</source>
        <translation>Нет доступных команд</translation>
    </message>
    <message>
        <source>Manage object %0</source>
        <translation>Управление объектом %0</translation>
    </message>
    <message>
        <source>Accessible commands only block in archive mode</source>
        <translation>Доступны только команды блока в режиме архива</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Confirm command</source>
        <translation>Подтверждение команды</translation>
    </message>
    <message>
        <source>Are you sure you want to send command &apos;%0&apos; to object &apos;%1&apos;?</source>
        <translation>Отправить команду &apos;%0&apos; объекту &apos;%1&apos;?</translation>
    </message>
    <message>
        <source>Command &apos;%0&apos; was not sent to object &apos;%1&apos;: there is no link to the server. Send it again once the link is back.</source>
        <translation>Команда &apos;%0&apos; объекту &apos;%1&apos; не отправлена: нет связи с сервером. Отправьте её снова, когда связь восстановится.</translation>
    </message>
    <message>
        <source>Monitoring</source>
        <translation>Мониторинг</translation>
    </message>
    <message>
        <source>The message &apos;%1&apos; received in %2 is accepted</source>
        <translation>Сообщение &apos;%1&apos;, полученное в %2, принято</translation>
    </message>
    <message>
        <source>Object card</source>
        <translation>Карточка объекта</translation>
    </message>
    <message>
        <source>The card of %1 was not saved: %2. Your edits stay: save again to store them over the card as it is now, or refresh the card to see what is stored.</source>
        <translation>Карточка объекта %1 не сохранена: %2. Правки остаются: сохраните ещё раз, чтобы записать их поверх нынешней карточки, или обновите карточку, чтобы увидеть сохранённое.</translation>
    </message>
    <message>
        <source>Object %0</source>
        <translation>Объект %0</translation>
    </message>
    <message>
        <source>Nothing found</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Advanced search error</source>
        <translation>Ошибка расширенного поиска</translation>
    </message>
    <message>
        <source>Monitoring  </source>
        <translation>Мониторинг  </translation>
    </message>
    <message>
        <source>Main</source>
        <translation>Основные</translation>
    </message>
    <message>
        <source>Show coordinates</source>
        <translation>Показывать координаты</translation>
    </message>
    <message>
        <source>Objects model as table</source>
        <translation>Объекты таблицей</translation>
    </message>
    <message>
        <source>Enable dynamic sorting in table</source>
        <translation>Сортировать таблицу на лету</translation>
    </message>
    <message>
        <source>Main map repaint timeout, msecs</source>
        <translation>Период перерисовки карты, мс</translation>
    </message>
    <message>
        <source>Day to show object in alarm</source>
        <translation>Дней показывать объект в тревоге</translation>
    </message>
    <message>
        <source>Circle colors</source>
        <translation>Цвета состояний</translation>
    </message>
    <message>
        <source>Immobility</source>
        <translation>Стоянка</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>Движение</translation>
    </message>
    <message>
        <source>Fast motion</source>
        <translation>Быстрое движение</translation>
    </message>
    <message>
        <source>Very fast motion</source>
        <translation>Очень быстрое движение</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Неактивен</translation>
    </message>
    <message>
        <source>No navigation</source>
        <translation>Нет навигации</translation>
    </message>
    <message>
        <source>In area</source>
        <translation>В зоне</translation>
    </message>
    <message>
        <source>Set color</source>
        <translation>Выбрать цвет</translation>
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
        <source>no data</source>
        <translation>нет данных</translation>
    </message>
    <message>
        <source>Latitude</source>
        <translation>Широта</translation>
    </message>
    <message>
        <source>, grad</source>
        <translation>, град</translation>
    </message>
    <message>
        <source>Longitude</source>
        <translation>Долгота</translation>
    </message>
    <message>
        <source>Course</source>
        <translation>Курс</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Скорость</translation>
    </message>
    <message>
        <source>, km/h</source>
        <translation>, км/ч</translation>
    </message>
    <message>
        <source>reading not performed</source>
        <translation>чтение не выполнено</translation>
    </message>
    <message>
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
    <message>
        <source> (from %0)</source>
        <translation> (с %0)</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
</context>
<context>
    <name>MonitoringLog</name>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Sender</source>
        <translation>Отправитель</translation>
    </message>
    <message>
        <source>Call sign</source>
        <translation>Позывной</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 и ещё %n</numerusform>
            <numerusform>%1 и ещё %n</numerusform>
            <numerusform>%1 и ещё %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n objects)</source>
        <translation>
            <numerusform>%1 (%n объект)</numerusform>
            <numerusform>%1 (%n объекта)</numerusform>
            <numerusform>%1 (%n объектов)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ObjectCardForm</name>
    <message>
        <source>Object card</source>
        <translation>Карточка объекта</translation>
    </message>
    <message>
        <source>Color selection</source>
        <translation>Выбор цвета</translation>
    </message>
    <message>
        <source>Open icon</source>
        <translation>Открыть значок</translation>
    </message>
    <message>
        <source>All Files (*);;Icon Files (*.png)</source>
        <translation>Все файлы (*);;Значки (*.png)</translation>
    </message>
    <message>
        <source>There are unstored changes. Do you want to save it?</source>
        <translation>Есть несохранённые изменения. Сохранить их?</translation>
    </message>
</context>
<context>
    <name>ObjectCardFormClass</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Сохранить</translation>
    </message>
</context>
<context>
    <name>ObjectEventWindow</name>
    <message>
        <source>Events</source>
        <translation>События</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Информация</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Выбрать все</translation>
    </message>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Call sign</source>
        <translation>Позывной</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Событие</translation>
    </message>
</context>
</TS>
