<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ParamTable</name>
    <message>
        <source>no data</source>
        <translation>нет данных</translation>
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
        <source>reading not performed</source>
        <translation>чтение не выполнялось</translation>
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
        <source>Time</source>
        <translation>Время</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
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
</context>
<context>
    <name>ParkingRows</name>
    <message>
        <source>%0d </source>
        <translation>%0д </translation>
    </message>
</context>
<context>
    <name>TraceViewer</name>
    <message>
        <source>View parking</source>
        <translation>Просмотр стоянки</translation>
    </message>
</context>
<context>
    <name>WidgetObjsFromTo</name>
    <message>
        <source>From</source>
        <translation>С</translation>
    </message>
    <message>
        <source>To</source>
        <translation>По</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Календарь</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Search objects</source>
        <translation>Поиск объектов</translation>
    </message>
    <message>
        <source>Previous</source>
        <translation>Предыдущий</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Следующий</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Save in file</source>
        <translation>Сохранить в файл</translation>
    </message>
    <message>
        <source>Read from file</source>
        <translation>Прочитать из файла</translation>
    </message>
    <message>
        <source>In report</source>
        <translation>В отчёт</translation>
    </message>
    <message>
        <source>Match: %1</source>
        <translation>Совпадений: %1</translation>
    </message>
    <message>
        <source>Match not found</source>
        <translation>Совпадений нет</translation>
    </message>
</context>
<context>
    <name>new_player</name>
    <message>
        <source>Name</source>
        <translation>Параметр</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>Значение</translation>
    </message>
    <message>
        <source>Speed of player</source>
        <translation>Скорость проигрывания</translation>
    </message>
    <message>
        <source>Step back</source>
        <translation>Шаг назад</translation>
    </message>
    <message>
        <source>Play back</source>
        <translation>Проиграть назад</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Стоп</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Проиграть</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Шаг вперёд</translation>
    </message>
    <message>
        <source>Start flag</source>
        <translation>Начальный флаг</translation>
    </message>
    <message>
        <source>Time of start flag</source>
        <translation>Время начального флага</translation>
    </message>
    <message>
        <source>Current flag</source>
        <translation>Текущий флаг</translation>
    </message>
    <message>
        <source>Time of current flag</source>
        <translation>Время текущего флага</translation>
    </message>
    <message>
        <source>Distance form red flag to blue flag</source>
        <translation>Пробег от красного флага до синего</translation>
    </message>
    <message>
        <source>zoom in</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>zoom out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>zoom left</source>
        <translation>К началу</translation>
    </message>
    <message>
        <source>zoom rigth</source>
        <translation>К концу</translation>
    </message>
    <message>
        <source>zoom reset</source>
        <translation>Исходный масштаб</translation>
    </message>
    <message>
        <source>Working hours form red flag to blue flag</source>
        <translation>Моточасы от красного флага до синего</translation>
    </message>
    <message>
        <source>Working time of heater form red flag to blue flag</source>
        <translation>Работа котла от красного флага до синего</translation>
    </message>
    <message>
        <source>Show park icons</source>
        <translation>Показывать стоянки</translation>
    </message>
    <message>
        <source>No peaks</source>
        <translation>Без выбросов</translation>
    </message>
    <message>
        <source>Route colour</source>
        <translation>Цвет маршрута</translation>
    </message>
    <message>
        <source>Select color for one route</source>
        <translation>Выберите цвет маршрута</translation>
    </message>
    <message>
        <source>No objects selected</source>
        <translation>Не выбраны объекты</translation>
    </message>
    <message>
        <source>Time entered incorrectly</source>
        <translation>Время введено неверно</translation>
    </message>
    <message>
        <source>Canceled user</source>
        <translation>Отменено пользователем</translation>
    </message>
    <message>
        <source>Loading, please wait</source>
        <translation>Идёт загрузка, подождите</translation>
    </message>
    <message>
        <source>No data for selected object</source>
        <translation>Нет данных по выбранному объекту</translation>
    </message>
    <message>
        <source>Velt files ( *.dat )</source>
        <translation>Файлы треков ( *.dat )</translation>
    </message>
    <message>
        <source>Save file</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>Открыть файл</translation>
    </message>
    <message>
        <source>Unknown %1</source>
        <translation>Неизвестный %1</translation>
    </message>
    <message>
        <source>Velt Server</source>
        <translation>Сервер</translation>
    </message>
    <message>
        <source>Distance, km:</source>
        <translation>Пробег, км:</translation>
    </message>
    <message>
        <source>count engine running only</source>
        <translation>учитывать работу двигателя</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Engine hours:</source>
        <translation>Моточасы:</translation>
    </message>
    <message>
        <source>Heater:</source>
        <translation>Котёл:</translation>
    </message>
    <message>
        <source>Engine hours</source>
        <translation>Моточасы</translation>
    </message>
    <message>
        <source>Heater</source>
        <translation>Котел</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Сообщения</translation>
    </message>
</context>
<context>
    <name>ComplexTimeScale</name>
    <message>
        <source>Time</source>
        <translation>Время</translation>
    </message>
</context>
<context>
    <name>RushtrackRouteBuilder</name>
    <message>
        <source>Motion</source>
        <translation>Движение</translation>
    </message>
    <message>
        <source>Engine running</source>
        <translation>Работа двигателя</translation>
    </message>
    <message>
        <source>Heater running</source>
        <translation>Работа котла</translation>
    </message>
</context>
</TS>
